// Update runs of the built Windows tool: output, exit status, resulting files
// and their attributes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "e2e_support.h"
#include "items/item_table.h"
#include "platform/windows_platform.h"
#include "setup_builder.h"

namespace tw {
namespace {

// The longest TW directory the first test goes on with. A longer temporary path ends that test
// before the tool is run.
constexpr std::size_t kMaxTwDirectory = 71;
// Serves both as the attributes to set and as the mask to check them with, so that other bits,
// such as the archive bit, do not matter.
constexpr DWORD kHiddenReadOnly = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;

// Changes the letters a to z alone ('t', 116, becomes 'T', 84) and leaves other bytes as they are.
// It builds the paths that the tool is expected to show, as those come out in upper case whatever
// was typed.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return text;
}

// Counts files and folders directly in `directory`, without "." and "..", by walking to the end
// iterator that {} makes. The tests use it to notice temporary files left by a save.
std::ptrdiff_t entriesIn(const std::string& directory) {
    return std::distance(std::filesystem::directory_iterator(directory), {});
}

// The setup file lies in a subdirectory, not in the current one, so it can be found through TW
// alone. Mixed-case parameters come back in upper case, and an older backup gives way to the new
// one.
TEST(UpdateMode, TypicalRunThroughTw) {
    TempDir dir;
    ASSERT_TRUE(CreateDirectoryA(dir.file("TW").c_str(), nullptr));
    const SetupImage old = demoSetup();
    writeHostText(dir.file("TW/SETUP.TW"), bytesOf(old));
    writeHostText(dir.file("TW/SETUP.BAK"), "an older backup");
    const std::string tw = dir.path() + "\\TW";
    ASSERT_LE(tw.size(), kMaxTwDirectory) << "the temporary directory's path is too long for TW";
    const std::string shown = upper(tw);
    ToolOptions options;
    options.directory = dir.path();
    options.environment = {{"TW", tw}};
    ToolRun run = runTwtune({"=LogFile:c:\\tw.log", "+Limited_Answer", "=RetryDelay:10"}, options);
    EXPECT_EQ(run.err, kBanner);
    EXPECT_EQ(run.out, "Reading file " + shown + "\\SETUP.TW\n" +
                           "Updating item(s)...\n"
                           "*         LOGFILE: C:\\TW.LOG\n"
                           "*  LIMITED_ANSWER: On\n"
                           "*      RETRYDELAY: 10\n"
                           "Old setup saved in " +
                           shown + "\\SETUP.BAK\n" + "Writing file " + shown + "\\SETUP.TW\n" +
                           "Done...\n");
    EXPECT_EQ(run.status, 0);
    SetupImage expected = old;
    // "=" clears the first 70 of LOGFILE's 71 bytes and leaves the last as it was; the nine
    // characters of the new path then go in.
    std::memset(expected.bytes + 11, 0, 70);
    std::memcpy(expected.bytes + 11, "C:\\TW.LOG", 9);
    // LIMITED_ANSWER is bit 0x4000 of the 32-bit field at 456. The low byte is stored first, so
    // this is bit 0x40 of the second byte, 457.
    expected.bytes[457] |= 0x40;
    expected.bytes[1059] = 10;
    // The files are compared byte for byte, so the expected image is sealed again after its last
    // edit.
    sealSetup(expected);
    EXPECT_EQ(readHostFile(dir.file("TW/SETUP.TW")), bytesOf(expected));
    EXPECT_EQ(readHostFile(dir.file("TW/SETUP.BAK")), bytesOf(old));
    // The setup file and its backup; a leftover temporary file would make three.
    EXPECT_EQ(entriesIn(dir.file("TW")), 2);
}

// Parameters take effect in the order of the command line: those of the response file first, then
// +MAILONLY. The files are created in lower case and named in mixed case, yet shown in upper case.
TEST(UpdateMode, ResponseFilesWithDosLineEnds) {
    TempDir dir;
    const SetupImage old = SetupBuilder().patternUnnamedBytes().sealed();
    writeHostText(dir.file("setup.tw"), bytesOf(old));
    // The comment line and the empty line give no output, and the spaces before =Init1 are
    // skipped. The byte 0x1A ends the text as in DOS, so the RETRYDELAY after it is neither shown
    // nor stored.
    writeHostText(dir.file("params.rsp"),
                  "; switch on two flags\r\n+clock\r\n\r\n  =Init1:ATZ\r\n\x1A=RETRYDELAY:9\r\n");
    ToolOptions options;
    options.directory = dir.path();
    ToolRun run = runTwtune({"Setup.Tw", "@Params.Rsp", "+MAILONLY"}, options);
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
    // CLOCK and MAILONLY are two bits in the second byte of the 32-bit flag field at 456. Byte
    // 1059 stays as it was, which proves that the parameter behind 0x1A was not applied.
    expected.bytes[457] |= 0x08 | 0x20;
    std::memcpy(expected.bytes + 769, "ATZ", 3);
    sealSetup(expected);
    EXPECT_EQ(readHostFile(dir.file("setup.tw")), bytesOf(expected));
    EXPECT_EQ(readHostFile(dir.file("SETUP.BAK")), bytesOf(old));
}

// A read-only setup file can still be updated, and the file that then bears its name must be
// hidden and read-only again.
TEST(UpdateMode, HiddenReadOnlySetupFileKeepsItsAttributes) {
    TempDir dir;
    const std::string old = bytesOf(demoSetup());
    writeHostText(dir.file("SETUP.TW"), old);
    ASSERT_TRUE(SetFileAttributesA(dir.file("SETUP.TW").c_str(), kHiddenReadOnly));
    ToolOptions options;
    options.directory = dir.path();
    ToolRun run = runTwtune({"=RETRYDELAY:7"}, options);
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string now = readHostFile(dir.file("SETUP.TW"));
    // Checked with ASSERT because the next line indexes byte 1059, which a shorter file would not
    // have.
    ASSERT_EQ(now.size(), kSetupSize);
    EXPECT_EQ(now[1059], 7);
    EXPECT_EQ(GetFileAttributesA(dir.file("SETUP.TW").c_str()) & kHiddenReadOnly, kHiddenReadOnly);
    EXPECT_EQ(readHostFile(dir.file("SETUP.BAK")), old);
    EXPECT_EQ(entriesIn(dir.path()), 2);
}

// Three cases in which no backup can be made. Each must end with status 1 before "Writing file" is
// shown, with the setup file unchanged. Each has its own directory, so that one case's files
// cannot affect the next.
TEST(UpdateMode, SavingProblemsAreRefusedWithoutLoss) {
    const std::string old = bytesOf(demoSetup());
    // A read-only old backup is not deleted.
    {
        TempDir dir;
        writeHostText(dir.file("SETUP.TW"), old);
        writeHostText(dir.file("SETUP.BAK"), "kept");
        // Windows refuses to delete a file with this attribute, which makes the tool's removal of
        // the old backup fail.
        ASSERT_TRUE(SetFileAttributesA(dir.file("SETUP.BAK").c_str(), FILE_ATTRIBUTE_READONLY));
        ToolOptions options;
        options.directory = dir.path();
        ToolRun run = runTwtune({"=RETRYDELAY:1"}, options);
        // The new value is shown before the backup is tried, so its line does not mean that
        // anything was saved.
        EXPECT_EQ(run.out,
                  "Reading file SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 1\n"
                  "Can't delete old backup file SETUP.BAK\a\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(readHostFile(dir.file("SETUP.TW")), old);
        EXPECT_EQ(readHostFile(dir.file("SETUP.BAK")), "kept");
    }
    // A directory named like the backup cannot be deleted.
    {
        TempDir dir;
        writeHostText(dir.file("SETUP.TW"), old);
        // Names on Windows are matched without regard to case, so this directory stands where
        // SETUP.BAK would go.
        ASSERT_TRUE(CreateDirectoryA(dir.file("setup.bak").c_str(), nullptr));
        ToolOptions options;
        options.directory = dir.path();
        // No item is named here, yet the run goes on to the backup: a save is tried even when
        // there is nothing to change.
        ToolRun run = runTwtune({"SETUP.TW"}, options);
        EXPECT_EQ(run.out,
                  "Reading file SETUP.TW\nUpdating item(s)...\n"
                  "Can't delete old backup file SETUP.BAK\a\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(readHostFile(dir.file("SETUP.TW")), old);
    }
    // A setup file whose backup path is itself.
    {
        TempDir dir;
        // Giving SETUP.BAK the extension BAK yields the same name. Deleting the "old backup" would
        // then delete the setup file itself, so the tool has to notice this first.
        writeHostText(dir.file("setup.bak"), old);
        ToolOptions options;
        options.directory = dir.path();
        ToolRun run = runTwtune({"setup.bak", "=RETRYDELAY:1"}, options);
        EXPECT_EQ(run.out,
                  "Reading file SETUP.BAK\nUpdating item(s)...\n*      RETRYDELAY: 1\n"
                  "Can't keep a backup of SETUP.BAK in itself (SETUP.BAK)\a\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(readHostFile(dir.file("setup.bak")), old);
    }
}

// A run killed between keeping the backup and replacing the setup file
// leaves the backup as a further name (a hard link) of the setup file.
TEST(UpdateMode, BackupLeftAsAFurtherNameIsReplaced) {
    TempDir dir;
    const std::string old = bytesOf(demoSetup());
    writeHostText(dir.file("SETUP.TW"), old);
    ASSERT_TRUE(
        CreateHardLinkA(dir.file("SETUP.BAK").c_str(), dir.file("SETUP.TW").c_str(), nullptr));
    ToolOptions options;
    options.directory = dir.path();
    ToolRun run = runTwtune({"=RETRYDELAY:1"}, options);
    EXPECT_EQ(run.out,
              "Reading file SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 1\n"
              "Old setup saved in SETUP.BAK\nWriting file SETUP.TW\nDone...\n");
    EXPECT_EQ(run.status, 0);
    // The two names must now stand for different files. Had the save written into the shared file,
    // the backup would have changed with it.
    EXPECT_EQ(readHostFile(dir.file("SETUP.TW"))[1059], 1);
    EXPECT_EQ(readHostFile(dir.file("SETUP.BAK")), old);
}

// A program that has the setup file open (the mailer reading it) keeps the
// new file from taking its place: the save fails and the old file stays.
TEST(UpdateMode, SaveFailsWhileAnotherProgramHasTheSetupFileOpen) {
    TempDir dir;
    const std::string old = bytesOf(demoSetup());
    writeHostText(dir.file("SETUP.TW"), old);
    // Reading and writing are shared but deletion is not. The tool can therefore read the file,
    // while Windows refuses to put another in its place. With FILE_SHARE_DELETE added, the failure
    // would no longer be certain.
    const HANDLE held =
        CreateFileA(dir.file("SETUP.TW").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileA reports failure with INVALID_HANDLE_VALUE, not with null.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ToolOptions options;
    options.directory = dir.path();
    ToolRun run = runTwtune({"=RETRYDELAY:1"}, options);
    // Closed as soon as the run is over, since Windows does not let the file be deleted while this
    // handle is open.
    CloseHandle(held);
    EXPECT_EQ(run.err, kBanner);
    EXPECT_EQ(run.out,
              "Reading file SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 1\n"
              "Old setup saved in SETUP.BAK\nWriting file SETUP.TW\n"
              "Can't write: SETUP.TW\a\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readHostFile(dir.file("SETUP.TW")), old);
    // The backup is made before the write fails, so both names hold the old bytes afterwards.
    EXPECT_EQ(readHostFile(dir.file("SETUP.BAK")), old);
    EXPECT_EQ(entriesIn(dir.path()), 2) << "the replacement was left behind";
}

// Run by full_disk.sh, with TWTUNE_FULL_DISK naming an empty directory on a
// file system that the setup file fills: the new file cannot be written.
TEST(FullDisk, SaveFailsAndKeepsTheOldFile) {
    const char* disk = std::getenv("TWTUNE_FULL_DISK");
    // An ordinary test run has no full disk to offer, so the test is skipped, not failed.
    if (disk == nullptr) GTEST_SKIP() << "runs through full_disk.sh";
    const std::string old = bytesOf(demoSetup());
    writeHostText(std::string(disk) + "/SETUP.TW", old);
    ToolOptions options;
    options.directory = disk;
    ToolRun run = runTwtune({"=RETRYDELAY:1"}, options);
    EXPECT_EQ(run.err, kBanner);
    // The backup succeeds even on a full disk, since a further name for the same file needs no
    // second copy of its data. The first step that needs room is the new file.
    EXPECT_EQ(run.out,
              "Reading file SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 1\n"
              "Old setup saved in SETUP.BAK\nWriting file SETUP.TW\n"
              "Can't write: SETUP.TW\a\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readHostFile(std::string(disk) + "/SETUP.TW"), old);
    EXPECT_EQ(readHostFile(std::string(disk) + "/SETUP.BAK"), old);
    // The count holds because the directory was empty before the setup file was written.
    EXPECT_EQ(entriesIn(disk), 2) << "the replacement was left behind";
}

TEST(UpdateMode, WaitsBoundedlyForAnotherUpdate) {
    TempDir dir;
    const std::string old = bytesOf(demoSetup());
    writeHostText(dir.file("SETUP.TW"), old);
    // This process holds the update lock as another run would.
    WindowsPlatform otherRun;
    // The lock stays held until `otherRun` goes out of scope at the end of the test, so the tool
    // meets it for its whole run.
    ASSERT_EQ(otherRun.lockForUpdate(dir.file("SETUP.TW").c_str()), LockResult::Locked);
    ToolOptions options;
    options.directory = dir.path();
    options.environment = {{"TWTUNE_LOCK_WAIT", "1"}};
    const ULONGLONG start = GetTickCount64();
    ToolRun run = runTwtune({"=RETRYDELAY:1"}, options);
    // The clock starts before the tool does, so its start-up can only lengthen the time. A wait of
    // 1 must take at least 1000 milliseconds; no upper limit is checked.
    EXPECT_GE(GetTickCount64() - start, 1000u);
    // There is no "Reading file" line: the lock comes before the reading, so a run cannot work
    // from contents that another run is about to replace.
    EXPECT_EQ(run.out, "Setup file SETUP.TW is in use by another update, try again later\a\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readHostFile(dir.file("SETUP.TW")), old);
    // Counted while the lock is still held: it puts no file of its own in the directory, and no
    // backup was begun.
    EXPECT_EQ(entriesIn(dir.path()), 1);
}

// Starts the tool in `directory` with no console and NUL for its streams.
HANDLE startTwtune(const std::string& directory, const std::string& parameter) {
    // TRUE makes the NUL handle inheritable. The child gets it only with this and the TRUE passed
    // to CreateProcessA as well.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE null =
        CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = null;
    // CreateProcessA takes a writable buffer, hence a string of its own. The quotes keep a program
    // path with spaces in one piece.
    std::string line = std::string("\"") + TWTUNE_BINARY + "\" " + parameter;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(TWTUNE_BINARY, line.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, directory.c_str(), &startup, &process);
    // The child holds its own inherited copy, so this one is closed whether or not the start
    // succeeded.
    CloseHandle(null);
    if (!started) return nullptr;
    CloseHandle(process.hThread);
    // The caller owns this handle and must close it after reading the exit status; a failed start
    // gives null instead.
    return process.hProcess;
}

TEST(UpdateMode, ConcurrentRunsLoseNoUpdate) {
    TempDir dir;
    writeHostText(dir.file("SETUP.TW"), bytesOf(SetupBuilder().sealed()));
    // Twenty runs at once, each switching on a different flag of the shared
    // 32-bit field: a lost update would lose a bit.
    std::vector<HANDLE> runs;
    // The runs are started without waiting for one another, so that they compete for the lock.
    // Rows 17 to 36 of the table are the flags of the field at 456, so the loop depends on the
    // table's order.
    for (int index = 0; index < 20; ++index) {
        const HANDLE run = startTwtune(dir.path(), std::string("+") + kItemTable[17 + index].name);
        ASSERT_NE(run, nullptr);
        runs.push_back(run);
    }
    for (const HANDLE run : runs) {
        // Begins as a failure. A run still going after the 60 seconds also fails the next check,
        // as its exit code is then STILL_ACTIVE, not 0.
        DWORD status = 1;
        EXPECT_EQ(WaitForSingleObject(run, 60000), WAIT_OBJECT_0);
        EXPECT_TRUE(GetExitCodeProcess(run, &status) && status == 0);
        CloseHandle(run);
    }
    const std::string bytes = readHostFile(dir.file("SETUP.TW"));
    ASSERT_EQ(bytes.size(), kSetupSize);
    SetupImage image;
    std::memcpy(image.bytes, bytes.data(), kSetupSize);
    // Twenty runs set bits 0 to 19, which together make 0x000FFFFF. A run that read the file
    // before another's write and saved after it would have left that bit clear.
    EXPECT_EQ(readLe32(image.bytes + 456), 0x000FFFFFu);
    EXPECT_EQ(entriesIn(dir.path()), 2);
}

}  // namespace
}  // namespace tw
