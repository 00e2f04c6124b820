// Names of any length, run on the built tool of any host: the setup path,
// the TW directory, response, import and --diff files are used whole, and
// messages show them whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "items/item_table.h"
#include "items/item_values.h"
#include "setup/save_setup.h"
#include "setup_builder.h"

namespace tw {
namespace {

// A directory 150 characters deep below the run's directory, as deep node
// layouts have them: nodes/<region>/<line>/TW.
const std::string kDeep = "nodes/" + std::string(60, 'r') + "/" + std::string(72, 'l') + "/TW";

TEST(LongNames, AreUsedWholeEverywhere) {
    const SetupImage old = demoSetup();
    const std::string shownDeep = upperCase(kDeep);
    const std::string deepSetup = kDeep + "/SETUP.TW";
    ASSERT_GT(deepSetup.size(), 150u);
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, std::string>> environment;
        std::string out;
        int status;
        int retryDelay;  // as stored in the deep setup file afterwards
    } cases[] = {
        {"setup path",
         {deepSetup, "=RetryDelay:5"},
         {},
         "Reading file " + shownDeep +
             "/SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 5\n"
             "Old setup saved in " +
             shownDeep + "/SETUP.BAK\nWriting file " + shownDeep + "/SETUP.TW\nDone...\n",
         0,
         5},
        {"TW directory", {"--quiet", "=RetryDelay:6"}, {{"TW", kDeep + "\\"}}, "", 0, 6},
        {"response file", {deepSetup, "--quiet", "@" + kDeep + "/nodes.rsp"}, {}, "", 0, 7},
        {"import file",
         {deepSetup, "--import=" + kDeep + "/nodes.json"},
         {},
         "Reading file " + shownDeep +
             "/SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 8\n"
             "Old setup saved in " +
             shownDeep + "/SETUP.BAK\nWriting file " + shownDeep + "/SETUP.TW\nDone...\n",
         0,
         8},
        {"--diff file", {"--diff", deepSetup}, {}, "=RETRYDELAY:30\n", 2, 30},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TempDir dir;
        std::filesystem::create_directories(dir.file(kDeep));
        writeHostText(dir.file(deepSetup), bytesOf(old));
        writeHostText(dir.file(kDeep + "/nodes.rsp"), "=RetryDelay:7\n");
        writeHostText(dir.file(kDeep + "/nodes.json"), "{\"RetryDelay\": 8}");
        SetupImage here = old;
        setItemValue(here, *findItem("RETRYDELAY"), 9);
        sealSetup(here);
        writeHostText(dir.file("SETUP.TW"), bytesOf(here));
        ToolOptions options;
        options.directory = dir.path();
        options.environment = test.environment;
        const ToolRun run = runTwtune(test.arguments, options);
        if (test.status != 2) {
            EXPECT_EQ(run.out, test.out);
        } else {
            // Each line that makes this file's value the other's.
            EXPECT_NE(run.out.find(test.out), std::string::npos) << run.out;
        }
        EXPECT_EQ(run.status, test.status) << run.err;
        EXPECT_EQ(readHostFile(dir.file(deepSetup))[1059], test.retryDelay);
        EXPECT_EQ(readHostFile(dir.file(kDeep + "/SETUP.BAK")),
                  test.retryDelay == 30 ? "<missing>" : bytesOf(old));
    }
}

std::filesystem::path pathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A path of 110 characters, all but its last few non-ASCII (6 bytes for
// each 2 characters in UTF-8), is found, written and shown whole on every
// host, whatever its length in bytes.
TEST(LongNames, NonAsciiNamesAreCountedByTheHost) {
    std::string half;
    for (int pair = 0; pair < 25; ++pair) half += "\xE6\x97\xA5\xE6\x9C\xAC";  // U+65E5 U+672C
    const std::string setup = half + "/" + half + "/SETUP.TW";
    TempDir dir;
    std::filesystem::create_directories(pathOf(dir.file(half + "/" + half)));
    const std::string old = bytesOf(demoSetup());
    {
        std::ofstream file(pathOf(dir.file(setup)), std::ios::binary);
        file << old;
    }
    ToolOptions options;
    options.directory = dir.path();
    const ToolRun run = runTwtune({setup, "=RetryDelay:9"}, options);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.rfind("Reading file " + setup + "\n", 0), 0u) << run.out;
    std::ifstream written(pathOf(dir.file(setup)), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(written), {}};
    ASSERT_EQ(bytes.size(), kSetupSize);
    EXPECT_EQ(bytes[1059], 9);
    std::ifstream backup(pathOf(dir.file(half + "/" + half + "/SETUP.BAK")), std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(backup), {}) == old);
}

// A name longer than any the host can name is refused with the host's own
// reason, and shown whole.
TEST(LongNames, BeyondTheHostAreToldWhole) {
    TempDir dir;
    writeHostText(dir.file("SETUP.TW"), bytesOf(demoSetup()));
    const std::string name(5000, 'n');
    ToolOptions options;
    options.directory = dir.path();
    const ToolRun run = runTwtune({name, "=RetryDelay:5"}, options);
    EXPECT_EQ(run.out, "Can't locate setup file " + upperCase(name) + "\a\n");
#ifndef _WIN32
    EXPECT_EQ(run.err, kBanner + "twtune: " + name + ": File name too long\n");
#endif
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(entriesIn(dir.path()), 1);
}

}  // namespace
}  // namespace tw
