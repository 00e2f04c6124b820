// Names that Windows takes as no DOS program did: folders with letters of any
// script, reached by the Unicode command line and environment, and names
// that Windows resolves otherwise than they are written.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "e2e_support.h"
#include "items/item_table.h"
#include "setup/save_setup.h"
#include "setup_builder.h"

namespace tw {
namespace {

// A folder named in Japanese, and a response file in it.
const std::string kFolder = "\xE6\x97\xA5\xE6\x9C\xAC";  // U+65E5 U+672C

std::filesystem::path pathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

class UnicodeNames : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(pathOf(folder));
        write("SETUP.TW", bytesOf(old));
        write("NIGHT.RSP", "=RETRYDELAY:9\r\n");
    }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream file(pathOf(folder + "\\" + name), std::ios::binary);
        file << bytes;
    }
    std::string read(const std::string& name) {
        std::ifstream file(pathOf(folder + "\\" + name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    TempDir dir;
    const std::string folder = dir.path() + "\\" + kFolder;
    const SetupImage old = demoSetup();
};

// The setup file named on the command line, found through TW, and a response
// file: each is reached by its Unicode name, shown in UTF-8.
TEST_F(UnicodeNames, AreReachedWhereverTheyAreNamed) {
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, std::string>> environment;
    } ways[] = {
        {"argument", {folder + "\\setup.tw", "=RETRYDELAY:9"}, {}},
        {"TW", {"=RETRYDELAY:9"}, {{"TW", folder}}},
        {"response file", {folder + "\\setup.tw", "@" + folder + "\\night.rsp"}, {}},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        write("SETUP.TW", bytesOf(old));
        std::filesystem::remove(pathOf(folder + "\\SETUP.BAK"));
        ToolOptions options;
        options.directory = dir.path();
        options.environment = way.environment;
        const ToolRun run = runTwtune(way.arguments, options);
        EXPECT_EQ(run.status, 0) << run.out;
        const std::string shown = upperCase(folder) + "\\SETUP.TW";
        EXPECT_EQ(run.out.rfind("Reading file " + shown + "\n", 0), 0u) << run.out;
        EXPECT_EQ(read("SETUP.TW")[findItem("RETRYDELAY")->offset], 9);
        EXPECT_TRUE(read("SETUP.BAK") == bytesOf(old));
    }
}

// Texts typed on the command line reach the file in code page 437, as a DOS
// command line gave them; a character that has none becomes "?", and the
// warning names it.
TEST_F(UnicodeNames, ParameterTextsAreStoredInCodePage437) {
    ToolOptions options;
    options.directory = folder;
    const ToolRun run = runTwtune({"=LOGFILE:c:\\" + kFolder + "\\\xC3\xA9t\xC3\xA9.log"}, options);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("*         LOGFILE: C:\\??\\\x82T\x82.LOG\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, kBanner +
                           "Warning: code page 437 has no \"\xE6\x97\xA5\" (U+65E5), "
                           "\"\xE6\x9C\xAC\" (U+672C); LOGFILE was given \"?\" in their "
                           "places\n");
    SetupImage expected = old;
    const ItemDef& logFile = *findItem("LOGFILE");
    std::memset(expected.bytes + logFile.offset, 0, logFile.size);
    std::memcpy(expected.bytes + logFile.offset, "C:\\??\\\x82T\x82.LOG", 13);
    sealSetup(expected);
    EXPECT_TRUE(read("SETUP.TW") == bytesOf(expected));
}

// Windows opens SETUP.TW for each of these names: its backup is SETUP.BAK
// beside it, as for the name itself.
TEST(ResolvedNames, TheBackupIsNamedAfterTheFileWindowsOpens) {
    TempDir dir;
    const struct {
        std::string typed;
        std::string backupShown;
    } cases[] = {
        {"SETUP.TW.", "SETUP.BAK"},
        {"setup.tw .", "SETUP.BAK"},
        {"SETUP.TW\\.", "SETUP.BAK"},
        {"\\\\?\\" + dir.path() + "\\setup.tw", "\\\\?\\" + upperCase(dir.path()) + "\\SETUP.BAK"},
        {"\\\\.\\" + dir.path() + "\\SETUP.TW.", "\\\\.\\" + upperCase(dir.path()) + "\\SETUP.BAK"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.typed);
        const std::string old = bytesOf(demoSetup());
        writeHostText(dir.file("SETUP.TW"), old);
        writeHostText(dir.file("SETUP.BAK"), "stale");
        ToolOptions options;
        options.directory = dir.path();
        const ToolRun run = runTwtune({test.typed, "=RETRYDELAY:7"}, options);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("Old setup saved in " + test.backupShown + "\n"), std::string::npos)
            << run.out;
        EXPECT_EQ(readHostFile(dir.file("SETUP.BAK")), old);
        EXPECT_EQ(entriesIn(dir.path()), 2);
    }
}

// A device's name (in any directory, with any extension) is refused as a
// device, and every file that cannot be opened is told with the reason.
TEST(ResolvedNames, DevicesAndMissingFilesAreToldWithTheReason) {
    TempDir dir;
    writeHostText(dir.file("SETUP.TW"), bytesOf(demoSetup()));
    const std::string device = "A device, not a file.\n";
    const struct {
        std::vector<std::string> arguments;
        std::string out;
        std::string err;  // after the banner; a reason of Windows' own ends it
    } cases[] = {
        {{"NUL.TW", "=RETRYDELAY:1"},
         "Reading file NUL.TW\nCan't open: NUL.TW\n",
         "twtune: NUL.TW: " + device},
        {{"@nul.rsp"},
         "Reading file SETUP.TW\nUpdating item(s)...\nCan't open response file NUL.RSP\a\n",
         "twtune: NUL.RSP: " + device},
        // The document is read before the setup file.
        {{"--import", "com1.json"},
         "",
         "Can't open import file COM1.JSON\ntwtune: COM1.JSON: " + device},
        {{"--import", "nosuch.json"},
         "",
         "Can't open import file NOSUCH.JSON\ntwtune: NOSUCH.JSON: "},
        {{"--diff", "nul.tw"}, "", "Can't open: NUL.TW\ntwtune: NUL.TW: " + device},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.arguments[1 % test.arguments.size()]);
        ToolOptions options;
        options.directory = dir.path();
        const ToolRun run = runTwtune(test.arguments, options);
        EXPECT_EQ(run.out, test.out);
        const std::string err =
            run.err.starts_with(kBanner) ? run.err.substr(kBanner.size()) : run.err;
        EXPECT_EQ(err.substr(0, test.err.size()), test.err);
        EXPECT_GT(err.size(), test.err.size() - (test.err.ends_with("\n") ? 1 : 0));
        EXPECT_EQ(run.status, 1);
    }
    EXPECT_EQ(entriesIn(dir.path()), 1);
}

}  // namespace
}  // namespace tw
