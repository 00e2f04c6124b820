/*
 * Tests how the setup path is chosen and how whole runs begin and end, on a MemoryPlatform whose
 * environment, files and keys are filled in beforehand. settleSetupPath is called directly, for
 * the path it writes and the argument index it returns; runTwtune is judged by its exit status and
 * the text gathered in out and err. Each case gets a fresh platform, so nothing carries over
 * between them.
 */
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/locate_setup.h"
#include "memory_platform.h"
#include "setup_builder.h"
#include "shared/fail.h"

namespace tw {
namespace {

// A first argument that begins with =, +, - or @ is a parameter, and the path then comes from TW
// or the default. Another first argument is the path itself, and TW is ignored.
TEST(SettleSetupPath, FromArgumentEnvironmentOrDefault) {
    struct Case {
        std::vector<const char*> arguments;  // after the program name
        std::optional<std::string> tw;
        std::string path;
        // Index into argv, where 0 is the program name: 1 when the first argument is already a
        // parameter, 2 when it was taken as the path.
        int firstParameter;
    } cases[] = {
        {{}, std::nullopt, "SETUP.TW", 1},
        {{"=RETRYDELAY:1"}, "C:\\TW", "C:\\TW\\SETUP.TW", 1},
        {{"+X"}, "C:\\TW\\", "C:\\TW\\SETUP.TW", 1},
        {{"-X"}, "C:", "C:\\SETUP.TW", 1},
        {{"@LIST"}, "", "SETUP.TW", 1},
        {{"=X"}, "c:/tw/", "C:/TW/\\SETUP.TW", 1},  // only a backslash counts at the end
        {{"c:\\tw\\setup.tw", "=X"}, "IGNORED", "C:\\TW\\SETUP.TW", 2},
        {{"/srv/fido/setup.tw"}, std::nullopt, "/SRV/FIDO/SETUP.TW", 2},
        {{""}, std::nullopt, "", 2},
    };
    for (const Case& test : cases) {
        MemoryPlatform platform;
        if (test.tw) platform.environment["TW"] = *test.tw;
        std::vector<const char*> argv{"twtune"};
        argv.insert(argv.end(), test.arguments.begin(), test.arguments.end());
        PathText path;
        int first =
            settleSetupPath(platform, platform, static_cast<int>(argv.size()), argv.data(), path);
        EXPECT_EQ(path, test.path);
        EXPECT_EQ(first, test.firstParameter);
    }
    // Names are taken whole however long, from the argument and from TW;
    // only one longer than any the host can name fails, named whole with
    // the host's reason.
    struct Long {
        const char* what;
        std::size_t argumentLength;
        // Length of TW before \SETUP.TW, nine characters, is added: 300 gives a path of 309, while
        // kMaxPath, itself within the limit, gives one that is nine too long.
        std::size_t twLength;
        bool fails;
    } longCases[] = {
        {"argument of 300", 300, 0, false},
        {"argument at the host's limit", kMaxPath, 0, false},
        {"argument beyond it", kMaxPath + 1, 0, true},
        {"TW of 300", 0, 300, false},
        {"TW beyond the limit", 0, kMaxPath, true},
    };
    for (const Long& test : longCases) {
        SCOPED_TRACE(test.what);
        MemoryPlatform platform;
        std::vector<const char*> argv{"twtune"};
        const std::string name(test.argumentLength, 'a');
        if (test.argumentLength != 0) argv.push_back(name.c_str());
        if (test.twLength != 0) platform.environment["TW"] = std::string(test.twLength, 'd');
        PathText path;
        // Stays empty unless settleSetupPath throws, so comparing it with an empty text below
        // shows that no failure came.
        std::string message;
        std::string cause;
        try {
            settleSetupPath(platform, platform, static_cast<int>(argv.size()), argv.data(), path);
        } catch (const Failure& failure) {
            message = failure.message;
            cause = failure.cause;
        }
        const std::string expected = test.argumentLength != 0
                                         ? std::string(test.argumentLength, 'A')
                                         : std::string(test.twLength, 'D') + "\\SETUP.TW";
        if (test.fails) {
            EXPECT_EQ(message, "Can't locate setup file " + expected + "\a\n");
            // The message shows the path in upper case, but the cause must hold the argument as
            // typed, in lower case. For TW only the file name is looked for.
            EXPECT_NE(cause.find(test.argumentLength != 0 ? name : "SETUP.TW"), std::string::npos)
                << cause;
        } else {
            EXPECT_EQ(message, "");
            EXPECT_EQ(path, expected);
        }
    }
}

TEST(RunTwtune, ListModeDeclinedAtUsageLooksAtNoFile) {
    MemoryPlatform platform;
    platform.keys = {3};  // Ctrl-C is an ordinary key
    const char* argv[] = {"twtune"};
    EXPECT_EQ(runTwtune(platform, 1, argv), 0);
    EXPECT_EQ(platform.out, "Press <Enter> to see parameters, any other key to exit...\n");
    EXPECT_NE(platform.err.find("Usage: TWTUNE [setup_file] <parameters>\n"), std::string::npos);
    // A search with rfind from position 0 can match only at the very start, so a result of 0 means
    // that err begins with this banner.
    EXPECT_EQ(platform.err.rfind(
                  "Batch setup utility for Tidewell v2.0x mailer, v1.00, Oct 30 1991\n", 0),
              0u);
}

TEST(RunTwtune, MissingSetupFileFails) {
    MemoryPlatform platform;
    platform.environment["TW"] = "c:\\tw";
    const char* argv[] = {"twtune", "=RETRYDELAY:1"};
    EXPECT_EQ(runTwtune(platform, 2, argv), 1);
    EXPECT_EQ(platform.out, "Can't locate setup file C:\\TW\\SETUP.TW\a\n");
}

TEST(RunTwtune, ListModeListsTheFoundFile) {
    MemoryPlatform platform;
    SetupImage image = SetupBuilder().text("LOGFILE", "C:\\TW\\TW.LOG").sealed();
    platform.addFile("SETUP.TW", std::string(reinterpret_cast<char*>(image.bytes), kSetupSize));
    // Enter is 13, as in kEnterKey; the closing check that no key is left shows that the run read
    // all seven.
    platform.keys.assign(7, 13);
    const char* argv[] = {"twtune"};
    EXPECT_EQ(runTwtune(platform, 1, argv), 0);
    EXPECT_EQ(
        platform.out.rfind(
            "Press <Enter> to see parameters, any other key to exit...\n"
            "Reading file SETUP.TW\n\nCurrent item values:\n\n*         LOGFILE: C:\\TW\\TW.LOG\n",
            0),
        0u);
    EXPECT_TRUE(platform.keys.empty());
}

}  // namespace
}  // namespace tw
