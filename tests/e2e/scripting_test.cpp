// What scripts rely on: --strict refusing exactly what warns, the exit
// statuses that tell, --items, and the places of response-file failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "items/item_table.h"
#include "setup/save_setup.h"
#include "setup_builder.h"

namespace tw {
namespace {

// Checks what a script can build on: when --strict refuses, which exit status a run gives, where a
// response-file failure is placed, and whether an export can be piped into an import. The fixture
// writes a demo SETUP.TW into a temporary directory before each test, and run() starts the tool
// there with optional standard input. Runs of one test share that directory, so a run that writes
// changes what the next one reads. Tests that need a second setup write OTHER.TW beside the first.
class Scripting : public ::testing::Test {
  protected:
    void SetUp() override { writeHostText(dir_.file("SETUP.TW"), bytesOf(demoSetup())); }

    ToolRun run(const std::vector<std::string>& arguments, const std::string& input = "") {
        ToolOptions options;
        options.directory = dir_.path();
        options.input = input;
        return runTwtune(arguments, options);
    }

    TempDir dir_;
};

// Every parameter that warns is refused under --strict, with the warning's
// reason, and every other one goes through as it would without it.
TEST_F(Scripting, StrictRefusesExactlyWhatWarns) {
    // The numbers follow from one-byte fields that wrap at 256: -5 is stored as 256 - 5 = 251, and
    // 10 - 50 = -40 as 216. The rows with an empty refusal sit at the limits, such as 255 or a
    // text of exactly 30 characters, so a check that is off by one fails here.
    struct Case {
        std::string parameter;
        std::string refusal;  // empty where nothing warns
    } cases[] = {
        {"=RetryDelay:300", "RETRYDELAY holds 0 to 255, so 300 would be stored as 44"},
        {"=RetryDelay:-5", "RETRYDELAY holds 0 to 255, so -5 would be stored as 251"},
        {"-RetryBusy:50", "RETRYBUSY holds 0 to 255, so 10 - 50 would be stored as 216"},
        {"=RetryDelay:abc",
         "\"ABC\" does not begin with a number and counts as 0; RETRYDELAY would be 0"},
        {"=RetryDelay:", "no number after the colon counts as 0; RETRYDELAY would be 0"},
        {"=RetryDelay", "no number after the name counts as 0; RETRYDELAY would be 0"},
        {"=RetryDelay:12s", "\"S\" after the number would be ignored; RETRYDELAY would be 12"},
        {"=Prefix:" + std::string(31, 'P'),
         "PREFIX holds 30 characters, so only the first 30 of 31 would be stored"},
        {"=Clock:Off",
         "CLOCK is a flag and takes no value; \"OFF\" would be ignored and it would be On; "
         "=CLOCK would switch off the other flags of its field: DTR_HANGUP, ZONE_ADAPTION"},
        {"=" + std::string(85, 'X'),
         "an argument is longer than 80 characters and would be cut to its first 80: =" +
             std::string(79, 'X')},
        {"=RetryDelay:255", ""},
        {"=RetryDelay: 12 ", ""},
        {"+RetryDelay:5", ""},
        {"+RetryDelay", ""},
        {"-RetryDelay", ""},
        {"+Clock", ""},
        {"=ReqListed", ""},
        {"=Prefix:" + std::string(30, 'P'), ""},
        {"-LogFile:.LOG", ""},
    };
    // Both runs are dry, so every row starts from the same setup file.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.parameter);
        const ToolRun plain = run({"--dry-run", test.parameter});
        const ToolRun strict = run({"--strict", "--dry-run", test.parameter});
        // A dry run puts no banner on standard error, so an empty one means that nothing warned.
        EXPECT_EQ(plain.err.empty(), test.refusal.empty()) << plain.err;
        if (test.refusal.empty()) {
            EXPECT_EQ(strict.status, plain.status);
            EXPECT_EQ(strict.out, plain.out);
            EXPECT_EQ(strict.err, "");
        } else {
            EXPECT_EQ(strict.status, 1);
            // The refusal comes before the item's own line, so output stops after these two lines.
            EXPECT_EQ(strict.out, "Reading file SETUP.TW\nUpdating item(s)...\n");
            std::string shown = test.parameter;
            // Messages show the parameter in upper case; only a to z are changed, by the ASCII
            // distance of 32.
            for (char& c : shown) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            // Built piece by piece: a chain of + trips a false warning of GCC 12.
            std::string expected = "Refused by --strict: ";
            // The argument of 86 characters is refused for its length, and that reason already
            // quotes its first 80, so it is not named in front as well.
            if (test.parameter.size() <= 80) {
                expected += shown;
                expected += ": ";
            }
            expected += test.refusal;
            expected += '\n';
            EXPECT_EQ(strict.err, expected);
        }
    }
    // An update run under --strict writes nothing when it refuses.
    const std::string old = readHostFile(dir_.file("SETUP.TW"));
    // The first parameter is valid and --strict comes last, so neither an earlier success nor the
    // option's position may let anything be written.
    EXPECT_EQ(run({"=RetryDelay:5", "=RetryDelay:300", "--strict"}).status, 1);
    EXPECT_EQ(readHostFile(dir_.file("SETUP.TW")), old);
    // Also shows that none of the dry runs above left a backup.
    EXPECT_EQ(readHostFile(dir_.file("SETUP.BAK")), "<missing>");
}

// A response file's failures are followed by their place on standard error;
// a line too long for one parameter warns, or is refused under --strict.
TEST_F(Scripting, ResponseFilesNameTheLineThatFailed) {
    writeHostText(dir_.file("nightly.rsp"),
                  "\xEF\xBB\xBF=RetryDelay:5\n; comment\n\n=REQSECALIAS:" + std::string(66, 'A') +
                      "+RETRYDELAY:9\n");
    const ToolRun plain = run({"--dry-run", "@nightly.rsp"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err,
              "Warning: nightly.rsp:4: the line is longer than 79 characters, and what follows "
              "its first 79 is read as a parameter of its own\n");
    const ToolRun strict = run({"--dry-run", "@nightly.rsp", "--strict"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.err,
              "twtune: nightly.rsp:4: Refused by --strict: the line is longer than 79 characters, "
              "and what follows its first 79 would be read as a parameter of its own\n");

    writeHostText(dir_.file("bad.rsp"), "=RetryDelay:5\r\n\r\n=NoSuch:1\r\n");
    const ToolRun bad = run({"+Clock", "@bad.rsp"});
    EXPECT_EQ(bad.status, 1);
    const std::string failure = "Unknown item specified: =NOSUCH\a\n";
    // Only the end of standard output is compared; the lines for the parameters that succeeded
    // come before it.
    EXPECT_EQ(bad.out.substr(bad.out.size() - failure.size()), failure);
    EXPECT_EQ(bad.err,
              kBanner + "twtune: bad.rsp:3: Unknown item specified: =NOSUCH\n" + kLeftUnchanged);
}

TEST_F(Scripting, ExitStatusesTell) {
    // Separates the three results of --diff: 0 for equal setups, 2 for different ones and 1 for a
    // failure, so a script can tell a difference from a missing file.
    writeHostText(dir_.file("OTHER.TW"), bytesOf(SetupBuilder().number("RETRYDELAY", 9).sealed()));
    EXPECT_EQ(run({"--diff", "SETUP.TW"}).status, 0);
    EXPECT_EQ(run({"--diff", "OTHER.TW"}).status, 2);
    EXPECT_EQ(run({"--diff", "NOSUCH.TW"}).status, 1);
    EXPECT_EQ(run({"--check"}).status, 0);
    // A failing reading option leaves standard output empty.
    const ToolRun missing = run({"NOSUCH.TW", "--get", "RetryDelay"});
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err,
              "Can't locate setup file NOSUCH.TW\n"
              "twtune: looked for NOSUCH.TW, as the first argument names it; name the setup file "
              "as the first argument, or its directory in TW\n");
    EXPECT_EQ(missing.status, 1);
}

TEST_F(Scripting, ItemsTellWhatEachItemIsWithoutASetupFile) {
    // With the setup file gone, the answers can only come from the item table.
    std::filesystem::remove(dir_.file("SETUP.TW"));
    // Names are matched in any case and shown in upper case. A text of 10 characters takes an
    // 11-byte field, as the NUL after it needs one.
    const ToolRun items = run({"--items", "RetryDelay", "modembaud", "BBSName", "ReqAll"});
    EXPECT_EQ(items.out,
              "RETRYDELAY: variable item, 1 byte at offset 1059, 0 to 255\n"
              "MODEMBAUD: variable item, 2 bytes at offset 476, 0 to 65535\n"
              "BBSNAME: string item, 11 bytes at offset 1286, text of at most 10 characters\n"
              "REQALL: flag item, bit 0 of the 1-byte field at offset 1273, shared with REQNONE, "
              "REQLISTED, REQLIMITED\n");
    EXPECT_EQ(items.status, 0);
    const ToolRun all = run({"--items"});
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 148);
}

// An export applied to another node through --import makes every item equal,
// lower-case texts and the password included.
TEST_F(Scripting, ImportOfAnExportWithSecretsCopiesEveryItem) {
    // The target differs from the demo setup in bytes that belong to no named item; the --diff at
    // the end must still find the two equal.
    writeHostText(dir_.file("OTHER.TW"), bytesOf(SetupBuilder().patternUnnamedBytes().sealed()));
    ASSERT_EQ(run({"--quiet", "=RetryDelay:3"}).status, 0);
    // Sets a text and then appends to it in one run, before the field is overwritten below.
    ASSERT_EQ(run({"--quiet", "=LogFile:x", "+LogFile:/y"}).status, 0);
    // The lambda reads SETUP.TW before writeHostText is entered, so the file can be read and
    // replaced in one statement.
    writeHostText(dir_.file("SETUP.TW"), [&] {
        // A text that no parameter can set: lower case.
        std::string bytes = readHostFile(dir_.file("SETUP.TW"));
        SetupImage image;
        std::memcpy(image.bytes, bytes.data(), kSetupSize);
        // 12 characters and their NUL make 13 bytes; the NUL ends the text whatever the field held
        // behind it.
        std::memcpy(image.bytes + findItem("LOGFILE")->offset, "c:\\tw\\tw.log", 13);
        sealSetup(image);
        return bytesOf(image);
    }());
    const ToolRun exported = run({"--export", "--json", "--with-secrets"});
    ASSERT_EQ(exported.status, 0);
    // The exported document reaches the import through standard input. --with-secrets matters
    // here, since a masked password would not be copied.
    const ToolRun imported = run({"OTHER.TW", "--quiet", "--import", "-"}, exported.out);
    EXPECT_EQ(imported.status, 0);
    EXPECT_EQ(imported.out, "");
    EXPECT_EQ(imported.err, "");
    EXPECT_EQ(run({"OTHER.TW", "--diff", "SETUP.TW"}).status, 0);
    // A failing import writes nothing.
    const std::string other = readHostFile(dir_.file("OTHER.TW"));
    // RetryDelay is valid and comes before the unknown name, so a tool that stored values as it
    // read them would fail the byte comparison below.
    const ToolRun refused = run({"OTHER.TW", "--import", "-"}, R"({"RetryDelay": 1, "X": 2})");
    EXPECT_EQ(refused.status, 1);
    // Its refusal names standard input as such, not "-".
    EXPECT_EQ(refused.err,
              "standard input: no item is named \"X\"\n"
              "twtune: setup file OTHER.TW and its backup were left unchanged\n");
    EXPECT_EQ(readHostFile(dir_.file("OTHER.TW")), other);
}

}  // namespace
}  // namespace tw
