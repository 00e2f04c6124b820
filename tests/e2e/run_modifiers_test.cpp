// --quiet and --if-changed, run on the built tool of any host: what an update
// run says, and whether it keeps a backup and writes.
#include <gtest/gtest.h>

#include "e2e_support.h"
#include "items/item_table.h"
#include "items/item_values.h"
#include "setup/save_setup.h"
#include "setup_builder.h"

namespace tw {
namespace {

// Runs the built tool on a demo setup file, in a temporary directory for each case, and compares
// output, exit status and files with a table of expectations. The first test adds --quiet and
// expects silence except for failures and warnings; the second adds --if-changed and expects a
// backup and a write only where a value ends up different. Both read SETUP.TW and SETUP.BAK back
// after the run, so the right message alone does not pass a case.
TEST(RunModifiers, QuietRunsSayOnlyFailuresAndWarnings) {
    const std::string old = bytesOf(demoSetup());
    // RETRYDELAY is stored in one byte, so 300 becomes 300 - 256 = 44; that run only warns, exits
    // with 0 and still writes.
    struct Case {
        std::vector<std::string> arguments;
        std::string out, err;
        int status;
        bool written;
    } cases[] = {
        {{"--quiet", "=RetryDelay:300", "+Clock"},
         "",
         "Warning: RETRYDELAY holds 0 to 255, so 300 was stored as 44\n",
         0,
         true},
        {{"setup.tw", "--QUIET", "--dry-run", "=RetryDelay:5"}, "", "", 0, false},
        {{"--quiet", "=RetryDelay:5", "=Foo"},
         "Unknown item specified: =FOO\a\n",
         kLeftUnchanged,
         1,
         false},
        {{"--quiet", "--list"},
         "",
         "Option --quiet goes with an update run or --dry-run, not with --list\n",
         1,
         false},
        {{"=RetryDelay:5", "--quiet"},
         "Option --quiet comes before the parameters and other options\a\n",
         "",
         1,
         false},
    };
    for (const Case& test : cases) {
        // The second argument names the case, so a row needs at least two.
        SCOPED_TRACE(test.arguments[1]);
        TempDir dir;
        writeHostText(dir.file("SETUP.TW"), old);
        ToolOptions options;
        options.directory = dir.path();
        const ToolRun run = runTwtune(test.arguments, options);
        EXPECT_EQ(run.out, test.out);
        EXPECT_EQ(run.err, test.err);
        EXPECT_EQ(run.status, test.status);
        // A run that writes must first save the old bytes; "<missing>" is what readHostFile is
        // expected to give for an absent file.
        EXPECT_TRUE(readHostFile(dir.file("SETUP.BAK")) == (test.written ? old : "<missing>"));
        EXPECT_EQ(readHostFile(dir.file("SETUP.TW")) != old, test.written);
    }
}

TEST(RunModifiers, IfChangedWritesOnlyAChange) {
    const SetupImage old = demoSetup();
    SetupImage changed = old;
    setItemValue(changed, *findItem("RETRYDELAY"), 77);
    sealSetup(changed);
    const std::string reading = "Reading file SETUP.TW\nUpdating item(s)...\n";
    const std::string unchanged = "No item changed: SETUP.TW was neither backed up nor written\n";
    // What counts is the value at the end, not the steps: the first row sets RETRYDELAY to 77 and
    // takes 47 off, which gives back the demo setup's 30.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string out;  // after the reading lines, or all of it in a quiet run
        bool written;
    } cases[] = {
        {"values as they were",
         {"--if-changed", "=LogFile:C:\\TW\\TW.LOG", "=RetryDelay:77", "-RetryDelay:47"},
         "*         LOGFILE: C:\\TW\\TW.LOG\n*      RETRYDELAY: 77\n*      RETRYDELAY: 30\n" +
             unchanged,
         false},
        {"a value changed",
         {"--if-changed", "=RetryDelay:77"},
         "*      RETRYDELAY: 77\nOld setup saved in SETUP.BAK\nWriting file SETUP.TW\nDone...\n",
         true},
        {"quietly, nothing changed", {"--quiet", "--if-changed", "+Clock"}, "", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TempDir dir;
        writeHostText(dir.file("SETUP.TW"), bytesOf(old));
        // A backup already in place shows whether an unchanged run overwrites it.
        writeHostText(dir.file("SETUP.BAK"), "the backup of the last real change");
        ToolOptions options;
        options.directory = dir.path();
        const ToolRun run = runTwtune(test.arguments, options);
        // Only the first argument is looked at, so a quiet row must begin with --quiet.
        const bool quiet = test.arguments[0] == "--quiet";
        EXPECT_EQ(run.out, quiet ? test.out : reading + test.out);
        EXPECT_EQ(run.err, quiet ? "" : kBanner);
        EXPECT_EQ(run.status, 0);
        // Compared as truth values: a setup image is too long to print.
        EXPECT_TRUE(readHostFile(dir.file("SETUP.TW")) == bytesOf(test.written ? changed : old));
        EXPECT_TRUE(readHostFile(dir.file("SETUP.BAK")) ==
                    (test.written ? bytesOf(old) : "the backup of the last real change"));
        // Just the setup file and its backup may remain, with no temporary file beside them.
        EXPECT_EQ(entriesIn(dir.path()), 2);
    }
}

}  // namespace
}  // namespace tw
