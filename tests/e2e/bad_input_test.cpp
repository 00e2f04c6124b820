// Bad input end to end, on any host: each case is refused at once with its
// exact message and exit status 1, and leaves every file in the directory as
// it was, with nothing new beside it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "setup/save_setup.h"
#include "setup_builder.h"

namespace tw {
namespace {

using namespace std::string_literals;

const std::string kReadingSetup = "Reading file SETUP.TW\n";
const std::string kUpdating = "Updating item(s)...\n";

class BadInput : public ::testing::Test {
  protected:
    void SetUp() override { writeHostText(dir.file("SETUP.TW"), bytesOf(demoSetup())); }

    void expectRefused(const std::vector<std::string>& arguments, const std::string& out,
                       const std::vector<std::pair<std::string, std::string>>& environment = {},
                       const std::string& err = "") {
        tw::expectRefused(dir.path(), arguments, out, environment, err + kLeftUnchanged);
    }

    TempDir dir;
};

// A response file line longer than a parameter is read in pieces, each
// taken as a parameter of its own, as it always was.
TEST_F(BadInput, LongResponseLinesComeInPieces) {
    const std::string longText(10000, 'x');
    const std::string upper(10000, 'X');
    {
        SCOPED_TRACE("response file line");
        // The line comes in pieces of 79 characters: the first sets the item,
        // the rest of the line is no parameter.
        writeHostText(dir.file("LONG.RSP"), "=LOGFILE:" + longText + "\r\n");
        expectRefused({"@long.rsp"},
                      kReadingSetup + kUpdating + "Reading response file LONG.RSP\n" +
                          "*         LOGFILE: " + upper.substr(0, 70) + "\n" +
                          "Invalid parameter: " + upper.substr(0, 79) + "\a\n",
                      {},
                      "Warning: long.rsp:1: the line is longer than 79 characters, and what "
                      "follows its first 79 is read as a parameter of its own\n"
                      "twtune: long.rsp:1: Invalid parameter: " +
                          upper.substr(0, 79) + "\n");
    }
}

TEST_F(BadInput, NulAndEightBitBytesInResponseFiles) {
    struct Case {
        const char* what;
        std::string line;
        std::string message;
        std::string hint = "";  // on standard error after the message
    } cases[] = {
        {"NUL ends the text", "=NOSUCH\0=RETRYDELAY:1\n"s, "Unknown item specified: =NOSUCH\a\n"},
        {"eight-bit name",
         "=LOG\xC9"
         "FILE:x\n",
         "Unknown item specified: =LOG\xC9"
         "FILE\a\n",
         "twtune: did you mean LOGFILE?\n"},
        {"eight-bit blank", "\xA0=RETRYDELAY:1\n", "Invalid parameter: \xA0=RETRYDELAY:1\a\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        writeHostText(dir.file("BAD.RSP"), test.line);
        std::string place = "twtune: BAD.RSP:1: " + test.message;
        place.erase(place.size() - 2, 1);  // the bell
        place += test.hint;
        expectRefused({"@BAD.RSP"},
                      kReadingSetup + kUpdating + "Reading response file BAD.RSP\n" + test.message,
                      {}, place);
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
