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
    std::string out, err;
    int status;
    bool fileUntouched;
};

Outcome runWith(const std::vector<const char*>& arguments, MemoryPlatform& platform) {
    std::vector<const char*> argv{"twtune"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const std::string before = platform.contents("SETUP.TW");
    const int status = runTwtune(platform, static_cast<int>(argv.size()), argv.data());
    return {platform.out, platform.err, status,
            platform.contents("SETUP.TW") == before && platform.files.size() == 1};
}

Outcome runOnSetup(const std::vector<const char*>& arguments) {
    MemoryPlatform platform;
    const SetupImage image = SetupBuilder()
                                 .text("LOGFILE", "C:\\TW\\TW.LOG")
                                 .text("SLAVEPWD", "SECRET")
                                 .number("RETRYDELAY", 30)
                                 .flag("LIMITED_ANSWER")
                                 .sealed();
    platform.addFile("SETUP.TW",
                     std::string(reinterpret_cast<const char*>(image.bytes), kSetupSize));
    return runWith(arguments, platform);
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

TEST(Options, ReadValuesWithoutBannerOrPrompt) {
    struct Case {
        std::vector<const char*> arguments;
        std::string out;
    } cases[] = {
        {{"--get", "retrydelay", "LogFile", "SLAVEPWD", "limited_answer", "LOGDEBUG"},
         "30\nC:\\TW\\TW.LOG\n********\nOn\nOff\n"},
        {{"setup.tw", "--check"}, "Setup file SETUP.TW is sound\n"},
        {{"--dry-run", "=retrydelay:5", "+logdebug"},
         "Reading file SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 5\n"
         "*        LOGDEBUG: On\nDry run: nothing was written\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments[0]);
        const Outcome run = runOnSetup(test.arguments);
        EXPECT_EQ(run.out, test.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.fileUntouched);
    }
}

TEST(Options, ListAllAtOnceWhereOutputIsNoTerminal) {
    const Outcome run = runOnSetup({"--list"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("\nCurrent item values:\n\n*         LOGFILE: C:\\TW\\TW.LOG\n", 0),
              0u);
    EXPECT_EQ(run.out.find("Press"), std::string::npos);
    EXPECT_NE(run.out.find("*    NODELISTPATH: \n"), std::string::npos);  // the last item
    EXPECT_EQ(run.status, 0);
}

TEST(Options, FailWithOneLineAndTouchNothing) {
    struct Case {
        std::vector<const char*> arguments;
        std::string out;
    } cases[] = {
        {{"--get"}, "Option --get needs at least one item name\a\n"},
        {{"--get", "LOGFILE", "nosuch"}, "Unknown item specified: NOSUCH\a\n"},
        {{"--list", "setup.tw"}, "Surplus argument for --list: setup.tw\a\n"},
        {{"--help", "x"}, "Surplus argument for --help: x\a\n"},
        {{"=RETRYDELAY:1", "--check"}, "Option --check can't be mixed with parameters\a\n"},
        {{"--dry-run", "=RETRYDELAY:1", "--list"},
         "Options can't be combined: --dry-run --list\a\n"},
        {{"--dry-run", "=NOSUCH"},
         "Reading file SETUP.TW\nUpdating item(s)...\nUnknown item specified: =NOSUCH\a\n"},
        {{"nosuch.tw", "--check"}, "Can't locate setup file NOSUCH.TW\a\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.out);
        const Outcome run = runOnSetup(test.arguments);
        EXPECT_EQ(run.out, test.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.fileUntouched);
    }
}

TEST(Options, HelpAndVersionLookForNoFile) {
    MemoryPlatform platform;
    const char* help[] = {"twtune", "--help"};
    EXPECT_EQ(runTwtune(platform, 2, help), 0);
    EXPECT_EQ(platform.out.rfind("Usage: TWTUNE [setup_file] <parameters>\n", 0), 0u);
    EXPECT_NE(platform.out.find("\n  --get NAME...  "), std::string::npos);
    EXPECT_EQ(platform.err, "");
    MemoryPlatform versionPlatform;
    const char* version[] = {"twtune", "--version"};
    EXPECT_EQ(runTwtune(versionPlatform, 2, version), 0);
    EXPECT_EQ(versionPlatform.out, "twtune " TWTUNE_VERSION "\n");
    EXPECT_EQ(versionPlatform.err.rfind("Batch setup utility for Tidewell", 0), 0u);
}

}  // namespace
}  // namespace tw
