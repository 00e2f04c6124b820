// Update runs of the built tool of any host: output, exit status and
// resulting files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "e2e_support.h"
#include "setup/save_setup.h"
#include "setup_builder.h"
#include "typical_run.h"

namespace tw {
namespace {

// Runs the tool in a new temporary directory and compares its output, exit status and files with
// exact expected text and bytes. Successful runs build the expected setup by patching single bytes
// of the old image and sealing it again, so a stray change elsewhere in the file shows too.
// Refused runs come from a table of cases that share one old setup and go through expectRefused.
TEST(UpdateMode, TypicalRunThroughTw) {
    TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("TW")));
    expectTypicalRunThroughTw(dir.path(), dir.file("TW"), dir.path() + "\\TW");
}

TEST(UpdateMode, ResponseFilesWithDosLineEndsAndNamesInAnyCase) {
    TempDir dir;
    const SetupImage old = SetupBuilder().patternUnnamedBytes().sealed();
    writeHostText(dir.file("setup.tw"), bytesOf(old));
    // Covers a comment, an empty line and leading spaces. The byte 1A ends the file's text: the
    // =RETRYDELAY:9 after it is neither echoed nor stored. The hex escape stops at A because = is
    // no hex digit.
    writeHostText(dir.file("params.rsp"),
                  "; switch on two flags\r\n+clock\r\n\r\n  =Init1:ATZ\r\n\x1A=RETRYDELAY:9\r\n");
    ToolOptions options;
    options.directory = dir.path();
    ToolRun run = runTwtune({"Setup.Tw", "@Params.Rsp", "+MAILONLY"}, options);
    // The response file is worked through where its argument stands, so its two items are echoed
    // before MAILONLY.
    EXPECT_EQ(run.out,
              "Reading file SETUP.TW\nUpdating item(s)...\n"
              "Reading response file PARAMS.RSP\n"
              "*           CLOCK: On\n"
              "*           INIT1: ATZ\n"
              "Closing response file\n"
              "*        MAILONLY: On\n"
              "Old setup saved in SETUP.BAK\nWriting file SETUP.TW\nDone...\n");
    EXPECT_EQ(run.status, 0);
    SetupImage expected = old;
    // Both flags lie in byte 457; 0x08 | 0x20 sets 0x28 and leaves the byte's other bits as they
    // were.
    expected.bytes[457] |= 0x08 | 0x20;
    std::memcpy(expected.bytes + 769, "ATZ", 3);
    // Sealing follows the last patch, as the whole file is compared.
    sealSetup(expected);
    EXPECT_EQ(readHostFile(dir.file("setup.tw")), bytesOf(expected));
    // Named as the setup file is spelled.
    EXPECT_EQ(readHostFile(dir.file("setup.bak")), bytesOf(old));
}

TEST(UpdateMode, FailuresBeforeSavingChangeNothing) {
    const std::string old = bytesOf(demoSetup());
    // In "invalid", RETRYDELAY is echoed as 1 before the second argument fails, yet that change
    // must not reach the file. In "long argument", = and 10000 letters are cut to 80 characters,
    // which leaves = and 79 letters.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string out;       // after "Reading file SETUP.TW\nUpdating item(s)...\n"
        std::string err = "";  // after the banner
    } cases[] = {
        {"invalid",
         {"=RETRYDELAY:1", "*logfile"},
         "*      RETRYDELAY: 1\nInvalid parameter: *LOGFILE\a\n"},
        {"unknown", {"=foo:1"}, "Unknown item specified: =FOO\a\n"},
        {"close to a name",
         {"=RetryDelya:5"},
         "Unknown item specified: =RETRYDELYA\a\n",
         "twtune: did you mean RETRYDELAY?\n"},
        {"far from every name", {"+Req"}, "Unknown item specified: +REQ\a\n"},
        {"lone prefix", {"="}, "Unknown item specified: =\a\n"},
        {"empty parameter", {"SETUP.TW", ""}, "Invalid parameter: \a\n"},
        {"no response file",
         {"@missing"},
         "Can't open response file MISSING\a\n",
         "twtune: MISSING: No such file or directory\n"},
        {"empty response name",
         {"@"},
         "Can't open response file \a\n",
         "twtune: No such file or directory\n"},
        {"nested",
         {"@nest.rsp"},
         "Reading response file NEST.RSP\nNesting response files are not allowed\a\n",
         "twtune: nest.rsp:1: Nesting response files are not allowed\n"},
        {"response directory",
         {"@sub"},
         "Can't open response file SUB\a\n",
         "twtune: sub: Is a directory\n"},
        {"long argument",
         {"=" + std::string(10000, 'x')},
         "Unknown item specified: =" + std::string(79, 'X') + "\a\n",
         "Warning: an argument is longer than 80 characters and was cut to its first 80: =" +
             std::string(79, 'x') + "\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TempDir dir;
        writeHostText(dir.file("SETUP.TW"), old);
        // No file "other" exists, so the expected message shows that nesting is refused before the
        // inner name is opened.
        writeHostText(dir.file("nest.rsp"), "@other\n");
        std::filesystem::create_directory(dir.file("sub"));
        expectRefused(dir.path(), test.arguments,
                      "Reading file SETUP.TW\nUpdating item(s)...\n" + test.out, {},
                      test.err + kLeftUnchanged);
    }
}

}  // namespace
}  // namespace tw
