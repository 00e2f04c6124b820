// Undoing a change and the earlier setups kept for it, run on the built tool
// of any host: --restore, --keep with its generations, --history.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <map>

#include "e2e_support.h"
#include "setup_builder.h"

namespace tw {
namespace {

// Two setups made here differ in RETRYDELAY and in what sealing derives from it, so the tests can
// follow a setup from file to file by that one number.
std::string setupWith(std::uint32_t retryDelay) {
    return bytesOf(SetupBuilder().number("RETRYDELAY", retryDelay).sealed());
}

// The RETRYDELAY value each file of the directory holds, by name; a file
// that is no setup file by its own bytes.
std::map<std::string, std::string> delaysIn(const std::string& directory) {
    std::map<std::string, std::string> delays;
    for (const auto& [name, bytes] : directoryContents(directory)) {
        // The length alone decides what counts as a setup file, so a damaged one of full length
        // still shows its number. Only the byte at offset 1059 is read, which limits the tests to
        // delays up to 255. The cast keeps a byte above 127 from turning negative where char is
        // signed.
        delays[name] = bytes.size() == kSetupSize
                           ? std::to_string(static_cast<unsigned char>(bytes[1059]))
                           : bytes;
    }
    return delays;
}

ToolRun runIn(const TempDir& dir, const std::vector<std::string>& arguments,
              const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    ToolOptions options;
    options.directory = dir.path();
    options.environment = environment;
    return runTwtune(arguments, options);
}

// A restore swaps the two files: 20 with backup 10 becomes 10 with backup 20, and the second run
// swaps them back. The steps build on each other, so their order matters.
TEST(Restore, PutsTheBackupBackAndASecondRestoreRedoes) {
    TempDir dir;
    writeHostText(dir.file("SETUP.TW"), setupWith(20));
    writeHostText(dir.file("SETUP.BAK"), setupWith(10));
    const std::string reading = "Reading file SETUP.TW\nReading file SETUP.BAK\n";
    const std::string saving = "Old setup saved in SETUP.BAK\nWriting file SETUP.TW\nDone...\n";
    ToolRun run = runIn(dir, {"--restore"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, reading + "Restoring item(s)...\n*      RETRYDELAY: 10\n" + saving);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(delaysIn(dir.path()),
              (std::map<std::string, std::string>{{"SETUP.BAK", "20"}, {"SETUP.TW", "10"}}));
    run = runIn(dir, {"--quiet", "--restore"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(delaysIn(dir.path()),
              (std::map<std::string, std::string>{{"SETUP.BAK", "10"}, {"SETUP.TW", "20"}}));
    // A dry run says what would change and changes nothing.
    run = runIn(dir, {"--dry-run", "--restore", "--json"});
    // After two restores the setup file holds 20 again, hence before 20 and after 10. The change
    // is announced with would_change, while written stays false and the directory check below
    // finds both files as they were.
    EXPECT_EQ(run.out,
              "{\n  \"file\": \"SETUP.TW\",\n  \"file_path\": \"SETUP.TW\",\n"
              "  \"dry_run\": true,\n  \"would_change\": true,\n  \"changed\": [\n    {\n"
              "      \"name\": \"RETRYDELAY\",\n      \"before\": 20,\n      \"after\": 10\n    }\n"
              "  ],\n  \"warnings\": [],\n  \"backup\": \"SETUP.BAK\",\n"
              "  \"backup_path\": \"SETUP.BAK\",\n  \"written\": false\n}\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(delaysIn(dir.path()),
              (std::map<std::string, std::string>{{"SETUP.BAK", "10"}, {"SETUP.TW", "20"}}));
}

// Each case starts from a sound setup file holding 20, so the refusal comes from the backup, a
// generation or the arguments. The run must end with status 1 and leave the directory exactly as
// it was.
TEST(Restore, ABackupThatIsNoSoundSetupIsRefusedWithoutChange) {
    std::string badSignature = setupWith(10);
    badSignature[0] = 'X';
    std::string badChecksum = setupWith(10);
    // The stored delay goes from 10 to 11 without sealing again. The value is a valid one in
    // itself, so only the checksum can give the damage away.
    badChecksum[1059] = 11;
    const std::string reading = "Reading file SETUP.TW\nReading file SETUP.BAK\n";
    struct Case {
        const char* what;
        std::string backup;  // "<none>": no backup at all
        std::vector<std::string> arguments;
        std::string out;
        bool readOnlyGeneration = false;  // SETUP.B01 there, read-only
    } cases[] = {
        {"no backup", "<none>", {"--restore"}, reading + "Can't locate backup file SETUP.BAK\a\n"},
        {"no such generation",
         setupWith(10),
         {"--restore", "2"},
         "Reading file SETUP.TW\nReading file SETUP.B02\nCan't locate backup file SETUP.B02\a\n"},
        {"a short backup",
         "short",
         {"--restore"},
         reading + "Invalid setup file length: SETUP.BAK\n"},
        {"a bad signature",
         badSignature,
         {"--restore"},
         reading + "Invalid setup file signature\a\n"},
        {"a lost checksum", badChecksum, {"--restore"}, reading + "Setup file integrity lost: "},
        {"a generation out of range",
         setupWith(10),
         {"--restore", "100"},
         "Option --restore takes a generation from 1 to 99: 100\a\n"},
        {"a read-only generation to move on",
         setupWith(10),
         {"--keep", "2", "=RetryDelay:1"},
         "Reading file SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 1\n"
         "Can't delete old backup file SETUP.B01\a\n",
         true},
        {"a keep out of range",
         setupWith(10),
         {"--keep", "100", "=RetryDelay:1"},
         "Option --keep needs a number from 0 to 99\a\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TempDir dir;
        writeHostText(dir.file("SETUP.TW"), setupWith(20));
        if (test.backup != "<none>") writeHostText(dir.file("SETUP.BAK"), test.backup);
        if (test.readOnlyGeneration) {
            // With --keep 2 the run would have to move SETUP.B01 on to make room for the present
            // backup. As that file is read-only, the run must stop before it touches SETUP.BAK or
            // SETUP.TW.
            writeHostText(dir.file("SETUP.B01"), setupWith(5));
            makeReadOnly(dir.file("SETUP.B01"));
        }
        // Taken after the whole case is set up, read-only generation included, so that any
        // difference found later comes from the run.
        const auto before = directoryContents(dir.path());
        const ToolRun run = runIn(dir, test.arguments);
        // Only the start of the output is compared, because the checksum message goes on with text
        // the case leaves out. Output shorter than expected still fails: substr then returns all
        // of it, which is not equal.
        EXPECT_EQ(run.out.substr(0, test.out.size()), test.out);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(directoryContents(dir.path()), before) << "a file changed or was left behind";
    }
}

// The name of a backup or generation of "setup.tw": spelled as the setup
// file's entry where names are spelled exactly; where they are not
// (Windows), as the setup path, which a run puts in upper case.
std::string spelled(const std::string& name) {
#ifdef _WIN32
    return upperCase(name);
#else
    return name;
#endif
}

// What delaysIn gives, the backup's and generations' names spelled.
std::map<std::string, std::string> delays(
    std::initializer_list<std::pair<const std::string, std::string>> files) {
    std::map<std::string, std::string> spelledFiles;
    for (const auto& [name, delay] : files) {
        // The setup file keeps the lower-case name the test created it with on any host; only the
        // names the tool creates itself depend on the host.
        spelledFiles[name == "setup.tw" ? name : spelled(name)] = delay;
    }
    return spelledFiles;
}

// The delay doubles as a serial number for the runs, so the maps show which setup sits in which
// generation. Later steps start from the files the earlier ones left.
TEST(Generations, TenRunsKeepThreeAndARunThatChangesNothingMovesNone) {
    TempDir dir;
    writeHostText(dir.file("setup.tw"), setupWith(0));
    // The count starts at 1 because the file holds 0: each run must change the value, or no backup
    // would move on. Even delays use the option and odd ones the environment variable, so both
    // must feed the same chain of generations.
    for (std::uint32_t delay = 1; delay <= 10; ++delay) {
        // The number from the command line or from the environment.
        const ToolRun run =
            delay % 2 == 0
                ? runIn(dir, {"--quiet", "--keep", "3", "=RetryDelay:" + std::to_string(delay)})
                : runIn(dir, {"--quiet", "=RetryDelay:" + std::to_string(delay)},
                        {{"TWTUNE_KEEP", "3"}});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
    }
    // The tenth run saves 9 as the backup, and the three generations hold 8, 7 and 6. The setups
    // with 0 to 5 have dropped off the end.
    const std::map<std::string, std::string> afterTen = delays({{"setup.tw", "10"},
                                                                {"setup.bak", "9"},
                                                                {"setup.b01", "8"},
                                                                {"setup.b02", "7"},
                                                                {"setup.b03", "6"}});
    EXPECT_EQ(delaysIn(dir.path()), afterTen);
    // Nothing changes: nothing is written and nothing moves on.
    ToolRun run = runIn(dir, {"setup.tw", "--keep", "3", "=RetryDelay:10"});
    // The item is still reported although 10 was already its value; only the last line tells that
    // nothing was saved.
    EXPECT_EQ(run.out,
              "Reading file SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 10\n"
              "No item changed: SETUP.TW was neither backed up nor written\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(delaysIn(dir.path()), afterTen);
    // A change tells where the earlier backups went.
    run = runIn(dir, {"--keep=2", "=RetryDelay:11"});
    EXPECT_EQ(run.out,
              "Reading file SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 11\n"
              "Old setup saved in SETUP.BAK\n"
              "Previous backups kept in SETUP.B01 to SETUP.B02\n"
              "Writing file SETUP.TW\nDone...\n");
    // With two generations kept, 9 moves from the backup to b01 and 8 from b01 to b02, where it
    // replaces 7. The file b03 lies beyond the number given, so it is neither moved nor deleted
    // and still holds 6.
    EXPECT_EQ(delaysIn(dir.path()), delays({{"setup.tw", "11"},
                                            {"setup.bak", "10"},
                                            {"setup.b01", "9"},
                                            {"setup.b02", "8"},
                                            {"setup.b03", "6"}}));
    // Generation 3 put back: the setup file becomes the backup, as for a save.
    run = runIn(dir, {"--keep", "3", "--restore", "3"});
    EXPECT_EQ(run.out,
              "Reading file SETUP.TW\nReading file SETUP.B03\nRestoring item(s)...\n"
              "*      RETRYDELAY: 6\nOld setup saved in SETUP.BAK\n"
              "Previous backups kept in SETUP.B01 to SETUP.B03\n"
              "Writing file SETUP.TW\nDone...\n");
    // The restored 6 must be read before the backups move on, since 8 then takes its place in b03.
    // The rest shift by one: 11 becomes the backup, 10 goes to b01 and 9 to b02.
    EXPECT_EQ(delaysIn(dir.path()), delays({{"setup.tw", "6"},
                                            {"setup.bak", "11"},
                                            {"setup.b01", "10"},
                                            {"setup.b02", "9"},
                                            {"setup.b03", "8"}}));
    // Without generations kept, a run does as it always did.
    run = runIn(dir, {"--quiet", "=RetryDelay:6"});
    EXPECT_EQ(run.status, 0);
    // The file already held 6, yet it was saved: without a number to keep, setting an equal value
    // still replaces the backup. The 11 it held is lost rather than moved on, which is why b01
    // still has 10.
    EXPECT_EQ(delaysIn(dir.path())[spelled("setup.bak")], "6");
    EXPECT_EQ(delaysIn(dir.path())[spelled("setup.b01")], "10");
    run = runIn(dir, {"=RetryDelay:6"}, {{"TWTUNE_KEEP", "x"}});
    // A bad number in the environment stops the run even though no option asks for generations,
    // and the message names the variable so that the user knows where to look.
    EXPECT_EQ(run.out, "TWTUNE_KEEP needs a number from 0 to 99: x\a\n");
    EXPECT_EQ(run.status, 1);
}

// Gives the file a fixed time of last change, seconds after 1970 (UTC).
void setModified(const std::string& path, std::int64_t seconds) {
    using namespace std::chrono;
    // The file system library counts in its own clock, whose epoch need not be 1970, so the system
    // time has to be converted first.
    std::filesystem::last_write_time(path, file_clock::from_sys(sys_seconds{seconds * 1s}));
}

// The kept setups are listed from newest to oldest, each compared with the next older one. The
// delays 20, 10 and 5 make each comparison differ, and the damaged SETUP.B03 ends the chain.
TEST(History, ListsEachKeptSetupWithWhatItChanged) {
    TempDir dir;
    SetupBuilder oldest;
    // Only the oldest setup has a password, so the step from SETUP.B02 to SETUP.B01 removes it.
    // That shows how a password change is reported without its text.
    oldest.number("RETRYDELAY", 5).text("SLAVEPWD", "OLD");
    // The backups are listed even when the setup file itself is damaged.
    writeHostText(dir.file("SETUP.TW"), "damaged");
    writeHostText(dir.file("SETUP.BAK"), setupWith(20));
    writeHostText(dir.file("SETUP.B01"), setupWith(10));
    writeHostText(dir.file("SETUP.B02"), bytesOf(oldest.sealed()));
    writeHostText(dir.file("SETUP.B03"), "damaged");
    // The times are set after all files are written, as writing would set them anew. Fixed values
    // let the expected listing be compared as plain text.
    setModified(dir.file("SETUP.BAK"), 1766000000);
    setModified(dir.file("SETUP.B01"), 1765000000);
    setModified(dir.file("SETUP.B02"), 951782400);  // 2000-02-29
    setModified(dir.file("SETUP.B03"), 0);
    ToolRun run = runIn(dir, {"--history"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "SETUP.BAK  2025-12-17 19:33:20 UTC\n"
              "; Changes that make the items of SETUP.B01 equal to those of SETUP.BAK\n"
              "=RETRYDELAY:20\n"
              "SETUP.B01  2025-12-06 05:46:40 UTC\n"
              "; Changes that make the items of SETUP.B02 equal to those of SETUP.B01\n"
              "=RETRYDELAY:10\n"
              "; SLAVEPWD is empty; passwords are never written\n"
              "SETUP.B02  2000-02-29 00:00:00 UTC\n"
              "; not compared with SETUP.B03\n"
              "SETUP.B03  1970-01-01 00:00:00 UTC\n"
              "; not a sound setup file: Invalid setup file length: SETUP.B03\n");
    // Damaged files are part of the listing and not a failure of it, so the status stays 0.
    EXPECT_EQ(run.status, 0);
    run = runIn(dir, {"--history", "--json"});
    const std::string sound = "      \"sound\": true,\n";
    // In the JSON form, value belongs to the entry itself and before to the older setup, so
    // SETUP.BAK shows 20 and 10. The old password appears only as asterisks. Where no comparison
    // was possible, changes is null, which keeps it apart from an empty list of differences.
    EXPECT_EQ(
        run.out,
        "{\n  \"file\": \"SETUP.TW\",\n  \"history\": [\n    {\n"
        "      \"name\": \"SETUP.BAK\",\n      \"modified\": \"2025-12-17T19:33:20Z\",\n" +
            sound +
            "      \"compared_with\": \"SETUP.B01\",\n      \"changes\": [\n        {\n"
            "          \"name\": \"RETRYDELAY\",\n          \"value\": 20,\n"
            "          \"before\": 10\n        }\n      ]\n    },\n    {\n"
            "      \"name\": \"SETUP.B01\",\n      \"modified\": \"2025-12-06T05:46:40Z\",\n" +
            sound +
            "      \"compared_with\": \"SETUP.B02\",\n      \"changes\": [\n        {\n"
            "          \"name\": \"RETRYDELAY\",\n          \"value\": 10,\n"
            "          \"before\": 5\n        },\n        {\n"
            "          \"name\": \"SLAVEPWD\",\n          \"value\": \"\",\n"
            "          \"before\": \"********\"\n        }\n      ]\n    },\n    {\n"
            "      \"name\": \"SETUP.B02\",\n      \"modified\": \"2000-02-29T00:00:00Z\",\n" +
            sound +
            "      \"compared_with\": null,\n      \"changes\": null\n    },\n    {\n"
            "      \"name\": \"SETUP.B03\",\n      \"modified\": \"1970-01-01T00:00:00Z\",\n"
            "      \"sound\": false,\n"
            "      \"reason\": \"Invalid setup file length: SETUP.B03\",\n"
            "      \"compared_with\": null,\n      \"changes\": null\n    }\n  ]\n}\n");
    EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace tw
