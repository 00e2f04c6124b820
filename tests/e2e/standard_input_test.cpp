// "@-": a response file read from standard input, run on the built tool of
// any host.
#include <gtest/gtest.h>

#include "e2e_support.h"
#include "setup_builder.h"

namespace tw {
namespace {

TEST(StandardInput, ReadsParametersFromAPipe) {
    const SetupImage old = demoSetup();
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string input;
        std::string out;       // after "Reading file SETUP.TW\nUpdating item(s)...\n"
        int retryDelay;        // the stored value; -1 when the run fails
        std::string err = "";  // after the banner
    } cases[] = {
        {"parameters and comments",
         {"@-"},
         "; from cron\r\n=RetryDelay:30\r\n\r\n  +Clock\r\n",
         "Reading response file -\n*      RETRYDELAY: 30\n*           CLOCK: On\n"
         "Closing response file\nOld setup saved in SETUP.BAK\nWriting file SETUP.TW\nDone...\n",
         30},
        {"an error inside",
         {"@-"},
         "=RetryDelay:30\nRetryDelay:31\n",
         "Reading response file -\n*      RETRYDELAY: 30\nInvalid parameter: RETRYDELAY:31\a\n",
         -1,
         "twtune: -:2: Invalid parameter: RETRYDELAY:31\n" + kLeftUnchanged},
        {"a file named - beside it",
         {"@./-", "@-"},
         "=RetryDelay:31\n",
         "Reading response file ./-\n*      RETRYDELAY: 29\nClosing response file\n"
         "Reading response file -\n*      RETRYDELAY: 31\nClosing response file\n"
         "Old setup saved in SETUP.BAK\nWriting file SETUP.TW\nDone...\n",
         31},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TempDir dir;
        writeHostText(dir.file("SETUP.TW"), bytesOf(old));
        writeHostText(dir.file("-"), "=RetryDelay:29\n");
        ToolOptions options;
        options.directory = dir.path();
        options.input = test.input;
        const ToolRun run = runTwtune(test.arguments, options);
        EXPECT_EQ(run.out, "Reading file SETUP.TW\nUpdating item(s)...\n" + test.out);
        EXPECT_EQ(run.err, kBanner + test.err);
        EXPECT_EQ(run.status, test.retryDelay < 0 ? 1 : 0);
        const std::string stored = readHostFile(dir.file("SETUP.TW"));
        if (test.retryDelay < 0) {
            EXPECT_EQ(stored, bytesOf(old));
            EXPECT_EQ(entriesIn(dir.path()), 2);
        } else {
            ASSERT_EQ(stored.size(), kSetupSize);
            EXPECT_EQ(stored[1059], test.retryDelay);
        }
    }
}

// Standard input is read whole before the run takes its turn on the setup
// file, up to a size that no response file nears; past it the run fails
// before it reads the setup file.
TEST(StandardInput, IsReadUpTo16MiB) {
    TempDir dir;
    const std::string old = bytesOf(demoSetup());
    writeHostText(dir.file("SETUP.TW"), old);
    ToolOptions options;
    options.directory = dir.path();
    options.input = std::string((16u << 20) + 1, ';');
    const ToolRun run = runTwtune({"@-"}, options);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, kBanner +
                           "Standard input is longer than 16 MiB; no response file is that long\n" +
                           kLeftUnchanged);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readHostFile(dir.file("SETUP.TW")), old);
}

}  // namespace
}  // namespace tw
