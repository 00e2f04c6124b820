/*
 * Checks the command line at three depths. parseCommand finds the option and where its arguments
 * start; readCommand also takes in the numbers of --keep and --restore, and throws a Failure for
 * what does not fit; runTwtune carries a dry run through to its output and exit status. The first
 * two work on argv alone, while the dry run needs a MemoryPlatform that holds a setup file.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver.h"
#include "memory_platform.h"
#include "setup_builder.h"

namespace tw {
namespace {

struct Outcome {
    std::string out;
    int status;
    // True only when SETUP.TW keeps its bytes and is the sole file on the platform, so a backup or
    // a temporary file left behind counts as a change too.
    bool fileUntouched;
};

// Adds SETUP.TW to the caller's platform and runs the tool on it. What the run should meet, such
// as a busy lock, has to be set on the platform before the call. RETRYDELAY starts at 30, so that
// setting it to 5 is one change for a dry run to count.
Outcome runOnSetup(const std::vector<const char*>& arguments, MemoryPlatform& platform) {
    const SetupImage image = SetupBuilder().number("RETRYDELAY", 30).sealed();
    const std::string bytes(reinterpret_cast<const char*>(image.bytes), kSetupSize);
    platform.addFile("SETUP.TW", bytes);
    std::vector<const char*> argv{"twtune"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const int status = runTwtune(platform, static_cast<int>(argv.size()), argv.data());
    return {platform.out, status,
            platform.contents("SETUP.TW") == bytes && platform.files.size() == 1};
}

TEST(Options, FindOptionsInThePlaceOfParameters) {
    struct Case {
        std::vector<const char*> arguments;
        Option option;
        // Index into argv just past the option: in "setup.tw --dry-run =X" the option is argv[2],
        // so this is 3. Without an option it is the index of the first parameter, 1, or 2 after a
        // setup file.
        int firstOptionArgument;
    } cases[] = {
        {{"--help"}, Option::Help, 2},
        {{"-h"}, Option::Help, 2},
        {{"-?"}, Option::Help, 2},
        {{"/?"}, Option::Help, 2},
        {{"--VERSION"}, Option::Version, 2},
        {{"c:\\tw\\setup.tw", "--List"}, Option::List, 3},
        {{"--get", "logfile", "modembaud"}, Option::Get, 2},
        {{"setup.tw", "--dry-run", "=X", "@LIST"}, Option::DryRun, 3},
        {{"--dry-run"}, Option::DryRun, 2},
        {{"setup.tw", "--check"}, Option::Check, 3},
        // Not options: parameters and a setup file as before.
        {{"-h", "=X"}, Option::None, 1},
        {{"setup.tw", "-?"}, Option::None, 2},
        {{"--nosuch"}, Option::None, 1},
        {{"-help"}, Option::None, 1},
        {{"=X", "--nosuch"}, Option::None, 1},
        {{}, Option::None, 1},
    };
    for (const Case& test : cases) {
        // One case has no arguments, and back() on an empty vector is undefined.
        SCOPED_TRACE(test.arguments.empty() ? "" : test.arguments.back());
        std::vector<const char*> argv{"twtune"};
        argv.insert(argv.end(), test.arguments.begin(), test.arguments.end());
        const Command command = parseCommand(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(command.option, test.option);
        EXPECT_EQ(command.firstOptionArgument, test.firstOptionArgument);
    }
}

// --keep N and --restore [N]: where the numbers stand, and what is refused.
TEST(Options, KeepAndRestoreTakeTheirNumbers) {
    struct Case {
        std::vector<const char*> arguments;
        Option option;
        // Kept apart from the option because a dry run can rehearse a restore: "--dry-run
        // --restore 3" gives DryRun with this true.
        bool restoring;
        // A generation of 0 stands for --restore without a number, and typing 0 is refused. A keep
        // of -1 means that --keep was not given, which differs from --keep 0.
        int generation, keep;
        const char* failure;  // the message, or nullptr
    } cases[] = {
        {{"--restore"}, Option::Restore, true, 0, -1, nullptr},
        {{"setup.tw", "--keep", "7", "--restore", "12"}, Option::Restore, true, 12, 7, nullptr},
        {{"--KEEP=0", "--quiet", "=X"}, Option::None, false, 0, 0, nullptr},
        {{"--dry-run", "--restore", "3"}, Option::DryRun, true, 3, -1, nullptr},
        {{"--restore", "0"},
         Option::Restore,
         true,
         0,
         -1,
         "Option --restore takes a generation from 1 to 99: 0\a\n"},
        {{"--restore", "1", "2"},
         Option::Restore,
         true,
         0,
         -1,
         "Surplus argument for --restore: 2\a\n"},
        {{"--keep", "-1", "=X"},
         Option::None,
         false,
         0,
         -1,
         "Option --keep needs a number from 0 to 99\a\n"},
        {{"--keep"}, Option::None, false, 0, -1, "Option --keep needs a number from 0 to 99\a\n"},
        {{"=X", "--keep", "2"},
         Option::None,
         false,
         0,
         -1,
         "Option --keep comes before the parameters and other options\a\n"},
        {{"--keep", "2", "--list"},
         Option::List,
         false,
         0,
         2,
         "Option --keep goes with an update run or --dry-run, not with --list\a\n"},
        {{"--restore", "--import", "x"},
         Option::Restore,
         true,
         0,
         -1,
         "Options can't be combined: --restore --import\a\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments.back());
        std::vector<const char*> argv{"twtune"};
        argv.insert(argv.end(), test.arguments.begin(), test.arguments.end());
        Command command;
        std::string failure;
        try {
            readCommand(static_cast<int>(argv.size()), argv.data(), command);
        } catch (const Failure& caught) {
            failure = caught.message;
        }
        EXPECT_EQ(failure, test.failure == nullptr ? "" : test.failure);
        // Rows that expect a failure end here, so their option, restoring, generation and keep
        // values are not compared.
        if (test.failure != nullptr) continue;
        EXPECT_EQ(command.option, test.option);
        EXPECT_EQ(command.restoring, test.restoring);
        EXPECT_EQ(command.restoreGeneration, test.generation);
        EXPECT_EQ(command.keep, test.keep);
    }
}

// The cases of each option's output are run on the built tool (tests/e2e).
TEST(Options, DryRunWaitsItsTurnAndWritesNothing) {
    MemoryPlatform platform;
    const Outcome run = runOnSetup({"--dry-run", "=retrydelay:5"}, platform);
    EXPECT_EQ(run.out,
              "Reading file SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 5\n"
              "Dry run: 1 item would change; nothing was written\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.fileUntouched);
    // It waits for another update as a real run does, so that it never sees
    // that run's save half done.
    MemoryPlatform busy;
    busy.lockAttempt = LockAttempt::Busy;
    const Outcome waited = runOnSetup({"--dry-run", "=retrydelay:5"}, busy);
    // The message stands alone, without "Reading file": the run gives up on the lock before it
    // announces the file.
    EXPECT_EQ(waited.out, "Setup file SETUP.TW is in use by another update, try again later\a\n");
    EXPECT_EQ(waited.status, 1);
}

}  // namespace
}  // namespace tw
