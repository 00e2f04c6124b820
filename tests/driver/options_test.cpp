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
    bool fileUntouched;
};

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
        SCOPED_TRACE(test.arguments.empty() ? "" : test.arguments.back());
        std::vector<const char*> argv{"twtune"};
        argv.insert(argv.end(), test.arguments.begin(), test.arguments.end());
        const Command command = parseCommand(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(command.option, test.option);
        EXPECT_EQ(command.firstOptionArgument, test.firstOptionArgument);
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
    EXPECT_EQ(waited.out, "Setup file SETUP.TW is in use by another update, try again later\a\n");
    EXPECT_EQ(waited.status, 1);
}

}  // namespace
}  // namespace tw
