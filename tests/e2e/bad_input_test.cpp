// Bad input end to end: each case is refused at once with its exact message
// and exit status 1, and leaves every file in the directory as it was, with
// nothing new beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "setup_builder.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kReadingSetup = "Reading file SETUP.TW\n";
const std::string kUpdating = "Updating item(s)...\n";

// What the directory holds: each regular file's bytes, each link's target,
// and a mark for anything else (a directory, a FIFO).
std::map<std::string, std::string> snapshot(const std::string& directory) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const fs::file_status status = fs::symlink_status(entry.path());
        std::string& held = entries[entry.path().filename().string()];
        if (fs::is_regular_file(status)) {
            held = readHostFile(entry.path().string());
        } else if (fs::is_symlink(status)) {
            held = "link to " + fs::read_symlink(entry.path()).string();
        } else {
            held = "special";
        }
    }
    return entries;
}

class BadInput : public ::testing::Test {
  protected:
    void SetUp() override { writeHostText(dir.file("SETUP.TW"), bytesOf(demoSetup())); }

    // Runs the tool and expects the refusal `out`, with nothing changed.
    void expectRefused(const std::vector<std::string>& arguments, const std::string& out,
                       const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        const auto before = snapshot(dir.path());
        ToolOptions options;
        options.directory = dir.path();
        options.environment = environment;
        options.timeoutSeconds = 10;
        const ToolRun run = runTwtune(arguments, options);
        EXPECT_EQ(run.out, out);
        EXPECT_EQ(run.err, kBanner);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(snapshot(dir.path()), before) << "a file changed or was left behind";
    }

    TempDir dir;
};

TEST_F(BadInput, LongTextsAreCutAndRefused) {
    const std::string longText(10000, 'x');
    const std::string upper(10000, 'X');
    {
        SCOPED_TRACE("setup path");
        expectRefused({longText, "=RETRYDELAY:1"},
                      "Can't locate setup file " + upper.substr(0, 79) + "\a\n");
    }
    {
        SCOPED_TRACE("TW directory");
        expectRefused({"=RETRYDELAY:1"},
                      "Can't locate setup file " + upper.substr(0, 71) + "\\SETUP.TW\a\n",
                      {{"TW", longText}});
    }
    {
        SCOPED_TRACE("response file name");
        expectRefused({"@" + longText}, kReadingSetup + kUpdating + "Can't open response file " +
                                            upper.substr(0, 80) + "\a\n");
    }
    {
        SCOPED_TRACE("response file line");
        // The line comes in pieces of 79 characters: the first sets the item,
        // the rest of the line is no parameter.
        writeHostText(dir.file("LONG.RSP"), "=LOGFILE:" + longText + "\r\n");
        expectRefused({"@long.rsp"}, kReadingSetup + kUpdating +
                                         "Reading response file LONG.RSP\n" +
                                         "*         LOGFILE: " + upper.substr(0, 70) + "\n" +
                                         "Invalid parameter: " + upper.substr(0, 79) + "\a\n");
    }
}

TEST_F(BadInput, NulAndEightBitBytesInResponseFiles) {
    struct Case {
        const char* what;
        std::string line;
        std::string message;
    } cases[] = {
        {"NUL ends the text", "=NOSUCH\0=RETRYDELAY:1\n"s, "Unknown item specified: =NOSUCH\a\n"},
        {"eight-bit name",
         "=LOG\xC9"
         "FILE:x\n",
         "Unknown item specified: =LOG\xC9"
         "FILE\a\n"},
        {"eight-bit blank", "\xA0=RETRYDELAY:1\n", "Invalid parameter: \xA0=RETRYDELAY:1\a\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        writeHostText(dir.file("BAD.RSP"), test.line);
        expectRefused({"@BAD.RSP"},
                      kReadingSetup + kUpdating + "Reading response file BAD.RSP\n" + test.message);
    }
}

TEST(BadInputAccepted, EightBitBytesAreStoredAsTheyAreAndNulEndsALine) {
    TempDir dir;
    const SetupImage old = demoSetup();
    writeHostText(dir.file("SETUP.TW"), bytesOf(old));
    writeHostText(dir.file("EIGHT.RSP"),
                  "=LOGFILE:c:\xE9t\xE9\0=ignored\n\0@nested\n=RETRYDELAY:7"s);
    ToolOptions options;
    options.directory = dir.path();
    const ToolRun run = runTwtune({"@eight.rsp"}, options);
    EXPECT_EQ(run.out, kReadingSetup + kUpdating +
                           "Reading response file EIGHT.RSP\n"
                           "*         LOGFILE: C:\xE9T\xE9\n"
                           "*      RETRYDELAY: 7\n"
                           "Closing response file\n"
                           "Old setup saved in SETUP.BAK\nWriting file SETUP.TW\nDone...\n");
    EXPECT_EQ(run.status, 0);
    SetupImage expected = old;
    const ItemDef& logFile = *findItem("LOGFILE");
    std::memset(expected.bytes + logFile.offset, 0, logFile.size);
    std::memcpy(expected.bytes + logFile.offset, "C:\xE9T\xE9", 5);
    expected.bytes[findItem("RETRYDELAY")->offset] = 7;
    sealSetup(expected);
    EXPECT_EQ(readHostFile(dir.file("SETUP.TW")), bytesOf(expected));
}

TEST_F(BadInput, SetupPathsThatAreNoRegularFile) {
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    fs::create_directory(dir.file("sub"));
    fs::create_symlink("nowhere", dir.file("dangling"));
    struct Case {
        const char* path;
        std::string out;
    } cases[] = {
        // Opening a FIFO would wait for a writer: it is refused instead.
        {"fifo", "Reading file FIFO\nCan't open: FIFO\n"},
        {"/dev/zero", "Reading file /DEV/ZERO\nCan't open: /DEV/ZERO\n"},
        {"/dev/null", "Reading file /DEV/NULL\nCan't open: /DEV/NULL\n"},
        {"sub", "Reading file SUB\nCan't open: SUB\n"},
        {"dangling", "Can't locate setup file DANGLING\a\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path);
        expectRefused({test.path, "=RETRYDELAY:1"}, test.out);
    }
}

TEST_F(BadInput, SetupFilesOfAnotherLength) {
    const std::string whole = bytesOf(demoSetup());
    const std::size_t lengths[] = {0, 1, 4, 5, 7, 11, 14694, 14698, 14700};
    for (std::size_t length : lengths) {
        SCOPED_TRACE(length);
        writeHostText(dir.file("SETUP.TW"),
                      length <= whole.size() ? whole.substr(0, length) : whole + "\x1A");
        expectRefused({"=RETRYDELAY:1"}, kReadingSetup + "Invalid setup file length: SETUP.TW\n");
    }
}

}  // namespace
}  // namespace tw
