/*
 * Checks which bytes, messages and exit status a setup update leaves behind, on success and when a
 * step fails. Backup names are tested as plain strings. The UpdateRun tests drive the whole tool
 * through runTwtune with one parameter that turns RETRYDELAY from 10 into 20, so the old and the
 * new file are known byte for byte. Failures are injected into the in-memory platform by operation
 * name or by call number, and it keeps its state between runs, so the looping tests rebuild it for
 * each case. The last test calls the hold, name and save steps itself, in that order, to reach two
 * refusals.
 */
#include "setup/save_setup.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/driver.h"
#include "memory_platform.h"
#include "setup_builder.h"
#include "shared/fail.h"

namespace tw {
namespace {

// A dot counts as the start of an extension only after the last separator or drive colon. In
// "C:\TW.DIR\SETUP" the dot belongs to the directory, so ".BAK" is appended, while "A.B.TW" loses
// just its last part.
TEST(MakeBackupPath, ReplacesOnlyTheLastComponentsExtension) {
    struct Case {
        const char* setup;
        const char* backup;
    } cases[] = {
        {"C:\\TW\\SETUP.TW", "C:\\TW\\SETUP.BAK"},
        {"SETUP.TW", "SETUP.BAK"},
        {"C:\\TW\\SETUP", "C:\\TW\\SETUP.BAK"},
        {"C:\\TW.DIR\\SETUP", "C:\\TW.DIR\\SETUP.BAK"},
        {"A.B.TW", "A.B.BAK"},
        {"C:SETUP.TW", "C:SETUP.BAK"},
        {"C:.TW", "C:.BAK"},
        {"C:/TW/SETUP.TW", "C:/TW/SETUP.BAK"},
        {"/SRV/FIDO.NET/SETUP", "/SRV/FIDO.NET/SETUP.BAK"},
        {"  SETUP.TW", "  SETUP.BAK"},
        {"SETUP.BAK", "SETUP.BAK"},
        // Longer than DOS allows: nothing is cut, the backup stays beside.
        {"LONGSETUPNAME.TW", "LONGSETUPNAME.BAK"},
        {"SETUP.CONFIG", "SETUP.BAK"},
    };
    for (const Case& test : cases) {
        BackupPathText backup;
        makeBackupPath(test.setup, backup);
        EXPECT_STREQ(backup, test.backup) << test.setup;
    }
    // With no extension to replace, the 77 characters grow to 81, so BackupPathText needs room for
    // 82 with the terminator.
    const std::string deep = "/" + std::string(70, 'D') + "/SETUP";  // 77 characters
    BackupPathText backup;
    makeBackupPath(deep.c_str(), backup);
    EXPECT_EQ(std::string(backup), deep + ".BAK");
}

class UpdateRun : public ::testing::Test {
  protected:
    // Both images are sealed, so whole files can be compared, checksums included. Mode 0600
    // differs from the 0644 that giveAttributes sets when it has no model, so the mode check after
    // a run notices a new file made without one.
    void SetUp() override {
        oldFile_ = bytesOf(SetupBuilder().number("RETRYDELAY", 10).sealed());
        newFile_ = bytesOf(SetupBuilder().number("RETRYDELAY", 20).sealed());
        platform_.addFile("SETUP.TW", oldFile_, 0600);
        platform_.addFile("SETUP.BAK", "an older backup");
    }
    static std::string bytesOf(const SetupImage& image) {
        return std::string(reinterpret_cast<const char*>(image.bytes), kSetupSize);
    }
    // No setup file is named on the command line; the expected messages show that SETUP.TW is then
    // used.
    int run() {
        const char* argv[] = {"twtune", "=RETRYDELAY:20"};
        return runTwtune(platform_, 2, argv);
    }
    // googletest calls SetUp once per test, not per loop turn. Replacing the platform also drops
    // the files, output, hook and injected failures of the turn before.
    void SetUpFresh() {
        platform_ = MemoryPlatform();
        SetUp();
    }
    MemoryPlatform platform_;
    std::string oldFile_;
    std::string newFile_;
};

TEST_F(UpdateRun, KeepsTheOldFileAsBackupAndWritesTheNewOne) {
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(platform_.out,
              "Reading file SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 20\n"
              "Old setup saved in SETUP.BAK\nWriting file SETUP.TW\nDone...\n");
    EXPECT_EQ(platform_.contents("SETUP.TW"), newFile_);
    EXPECT_EQ(platform_.contents("SETUP.BAK"), oldFile_);
    EXPECT_EQ(platform_.files.at("SETUP.TW")->mode, 0600u);
    EXPECT_EQ(platform_.files.size(), 2u);
}

// A name in failing makes each call of that operation fail. Where moveFile fails tells the two
// ways of saving apart: with swaps the backup has been reported by then, without them the move is
// part of making the backup and the renaming message appears.
TEST_F(UpdateRun, EachFailingStepLeavesBothFilesAndSaysWhy) {
    const std::string progress =
        "Reading file SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 20\n";
    const std::string saved = progress + "Old setup saved in SETUP.BAK\nWriting file SETUP.TW\n";
    const std::string renaming = progress + "Can't rename SETUP.TW to SETUP.BAK\a\n";
    struct Case {
        const char* failing;
        // Makes writeFile store one byte less than asked and then fail; the row with an empty
        // operation name relies on this alone.
        bool shortWrite;
        std::string out;
        const char* cause;      // the host path named on standard error
        bool exchanges = true;  // whether the host swaps two names in one step
    } cases[] = {
        {"mayWrite", false, renaming, "SETUP.TW"},
        {"linkFile", false, renaming, "SETUP.BAK"},
        {"exchangeFiles", false, renaming, "SETUP.BAK"},
        {"moveFile", false, saved + "Can't write: SETUP.TW\a\n", "SETUP.TW"},
        {"moveFile", false, renaming, "SETUP.BAK", false},
        {"createNew", false, saved + "Can't open: SETUP.TW\a\n", "SETUP.TW"},
        {"giveAttributes", false, saved + "Can't write: SETUP.TW\a\n", "SETUP.TW"},
        {"writeFile", false, saved + "Can't write: SETUP.TW\a\n", "SETUP.TW"},
        {"", true, saved + "Can't write: SETUP.TW\a\n", "SETUP.TW"},
        {"syncFile", false, saved + "Can't write: SETUP.TW\a\n", "SETUP.TW"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.failing) + (test.exchanges ? "" : ", no swaps"));
        // Must come before the switches below are set, since it replaces the platform that holds
        // them.
        SetUpFresh();
        platform_.exchanges = test.exchanges;
        platform_.out.clear();
        platform_.failing = test.failing;
        platform_.shortWrite = test.shortWrite;
        EXPECT_EQ(run(), 1);
        EXPECT_EQ(platform_.out, test.out);
        const std::string cause = "twtune: " + std::string(test.cause) + ": injected failure 5\n";
        EXPECT_TRUE(platform_.err.ends_with(cause)) << platform_.err;
        // Exit status 1: neither the setup file nor its backup changed.
        EXPECT_EQ(platform_.contents("SETUP.TW"), oldFile_);
        EXPECT_EQ(platform_.contents("SETUP.BAK"), "an older backup");
        EXPECT_EQ(platform_.files.size(), 2u) << "a temporary file was left behind";
    }
}

// The directory flush after the new file took its place fails: that file
// might not survive a power cut, so the old one is put back from the backup.
TEST_F(UpdateRun, AFailedFlushAfterTheMoveUndoesIt) {
    const std::string saved =
        "Reading file SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 20\n"
        "Old setup saved in SETUP.BAK\nWriting file SETUP.TW\n";
    int lastFlush = -1;  // the flush of the directory after the move
    // The hook runs before the call is counted, so calls is the number of the call about to start.
    // Each flush overwrites the last, which leaves the final one.
    platform_.beforeCall = [&](const std::string& operation) {
        if (operation == "syncDirectory") lastFlush = platform_.calls;
    };
    EXPECT_EQ(run(), 0);
    for (const char* undoFailing : {"", "openExisting"}) {
        SCOPED_TRACE(undoFailing);
        SetUpFresh();
        platform_.out.clear();
        platform_.calls = 0;
        // Failing by number hits this one flush and lets the flushes of the undo succeed. The
        // number fits only because counting restarts at zero and the run repeats the calls of the
        // trial run above.
        platform_.failCall = lastFlush;
        // The undo copies the backup back, and it is that copy which fails.
        platform_.beforeCall = [this, undoFailing](const std::string& operation) {
            // Set only once a move starts, so the earlier opening of the setup file still works
            // and a later one fails. The empty name matches no operation, and the undo succeeds.
            if (operation == "moveFile") platform_.failing = undoFailing;
        };
        EXPECT_EQ(run(), 1);
        EXPECT_EQ(platform_.files.size(), 2u) << "a temporary file was left behind";
        if (*undoFailing == '\0') {
            // Both are put back as they were.
            EXPECT_EQ(platform_.out, saved + "Can't write: SETUP.TW\a\n");
            EXPECT_TRUE(platform_.contents("SETUP.TW") == oldFile_);
            EXPECT_EQ(platform_.contents("SETUP.BAK"), "an older backup");
        } else {
            // The new file stays; the backup keeps the old one.
            EXPECT_TRUE(platform_.contents("SETUP.BAK") == oldFile_);
            EXPECT_EQ(platform_.out, saved +
                                         "Can't write: SETUP.TW (it holds the new setup; the old "
                                         "one is in SETUP.BAK)\a\n");
            EXPECT_TRUE(platform_.contents("SETUP.TW") == newFile_);
        }
    }
}

// SETUP.BAK is its own backup name, so saving would overwrite the only copy. In the other case
// mode 0444 has no write bit, which makes the old backup read-only.
TEST(BackupSetup, RefusesABackupOntoItselfAndReadOnlyBackups) {
    const std::string file = "the setup file";
    struct Case {
        const char* setup;
        bool readOnlyBackup;
        const char* message;
    } cases[] = {
        {"SETUP.BAK", false, "Can't keep a backup of SETUP.BAK in itself (SETUP.BAK)\a\n"},
        {"SETUP.TW", true, "Can't delete old backup file SETUP.BAK\a\n"},
    };
    for (const Case& test : cases) {
        MemoryPlatform platform;
        platform.addFile(test.setup, file);
        if (test.readOnlyBackup) platform.addFile("SETUP.BAK", "old", 0444);
        std::string message;
        try {
            // Each step needs the result of the one before: the backup is named for the held file,
            // and saving takes both. If none of them throws, message stays empty and the
            // comparison fails.
            HeldSetup held;
            holdSetupFile(platform, test.setup, hostPath(test.setup), held);
            BackupName backup;
            nameBackup(platform, test.setup, held, backup);
            SetupImage image;
            saveSetupFile(platform, platform, image, test.setup, held, backup);
        } catch (const Failure& failure) {
            message = failure.message;
        }
        EXPECT_EQ(message, test.message);
        EXPECT_EQ(platform.contents(test.setup), file);
        // In the first case SETUP.BAK is the setup file itself, so it must still hold those bytes
        // and be the only entry.
        EXPECT_EQ(platform.contents("SETUP.BAK"), test.readOnlyBackup ? "old" : file);
        EXPECT_EQ(platform.files.size(), test.readOnlyBackup ? 2u : 1u);
    }
}

}  // namespace
}  // namespace tw
