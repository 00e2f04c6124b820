// The Windows platform against the real Win32 API: sharing modes, what is
// refused, saving by replacement, the update lock and the standard streams.
#include "platform/windows_platform.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "run_tool.h"
#include "setup/safe_files.h"

namespace tw {
namespace {

constexpr DWORD kHiddenReadOnly = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Opens a file the way another program would, to see what the platform lets
// others do.
HANDLE openAsOther(const std::string& path, DWORD access, DWORD sharing) {
    return CreateFileA(path.c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

bool otherCanOpen(const std::string& path, DWORD access) {
    const HANDLE handle = openAsOther(path, access, kShareReadWrite | FILE_SHARE_DELETE);
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
    return true;
}

DWORD attributesOf(const std::string& path) {
    return GetFileAttributesA(path.c_str());
}

std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

class WindowsPlatformTest : public ::testing::Test {
  protected:
    TempDir dir;
    WindowsPlatform platform;
};

TEST_F(WindowsPlatformTest, SharesFilesAsDosProgramsExpect) {
    const std::string path = dir.file("SETUP.TW");
    File written = platform.createNew(path.c_str());
    ASSERT_TRUE(written);
    EXPECT_FALSE(otherCanOpen(path, GENERIC_READ)) << "a file being written lets no one in";
    EXPECT_TRUE(platform.writeBytes(written, "abc\n\r", 5).ok);
    EXPECT_TRUE(platform.closeFile(written));
    EXPECT_FALSE(platform.createNew(path.c_str())) << "only a file that is not there yet";

    File read = platform.openRead(path.c_str());
    ASSERT_TRUE(read);
    EXPECT_TRUE(otherCanOpen(path, GENERIC_READ | GENERIC_WRITE)) << "readers let others write";
    std::uint32_t length = 0;
    EXPECT_TRUE(platform.fileLength(read, length));
    EXPECT_EQ(length, 5u);
    char bytes[8] = {};
    IoResult got = platform.readBytes(read, bytes, sizeof bytes);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(std::string(bytes, got.count), "abc\n\r") << "binary: no text-mode translation";
    platform.closeFile(read);
}

TEST_F(WindowsPlatformTest, RefusesWhatIsNotARegularFile) {
    writeHostText(dir.file("FILE"), "x");
    ASSERT_TRUE(CreateDirectoryA(dir.file("DIR").c_str(), nullptr));
    EXPECT_TRUE(platform.pathExists(dir.file("FILE").c_str()));
    EXPECT_TRUE(platform.pathExists(dir.file("DIR").c_str()));
    for (const std::string& path :
         {dir.file("DIR"), std::string("NUL"), dir.file("MISSING"), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(platform.openRead(path.c_str()));
        EXPECT_FALSE(platform.openText(path.c_str()));
        EXPECT_EQ(platform.lockForUpdate(path.c_str(), 0), LockResult::NoFile);
    }
    EXPECT_EQ(platform.kindOf(dir.file("DIR").c_str()), FileKind::Other);
    EXPECT_FALSE(platform.openExisting(dir.file("DIR").c_str()));
    EXPECT_FALSE(platform.pathExists(dir.file("MISSING").c_str()));
    EXPECT_FALSE(platform.pathExists(""));
}

TEST_F(WindowsPlatformTest, DeleteRefusesReadOnlyFilesAndDirectoriesAndMovingMayNotReplace) {
    writeHostText(dir.file("PLAIN"), "p");
    writeHostText(dir.file("LOCKED"), "l");
    ASSERT_TRUE(SetFileAttributesA(dir.file("LOCKED").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CreateDirectoryA(dir.file("DIR").c_str(), nullptr));
    EXPECT_FALSE(platform.deleteFile(dir.file("LOCKED").c_str()));
    EXPECT_FALSE(platform.deleteFile(dir.file("DIR").c_str()));
    EXPECT_EQ(readHostFile(dir.file("LOCKED")), "l");

    EXPECT_FALSE(platform.moveFile(dir.file("PLAIN").c_str(), dir.file("LOCKED").c_str(), false));
    EXPECT_TRUE(platform.moveFile(dir.file("PLAIN").c_str(), dir.file("NEW").c_str(), false));
    EXPECT_EQ(readHostFile(dir.file("NEW")), "p");
    EXPECT_TRUE(platform.deleteFile(dir.file("NEW").c_str()));
    EXPECT_FALSE(platform.pathExists(dir.file("NEW").c_str()));
}

TEST_F(WindowsPlatformTest, SameFileAndFurtherNamesCompareWhatNamesLeadTo) {
    writeHostText(dir.file("SETUP.TW"), "s");
    writeHostText(dir.file("OTHER.TW"), "s");
    ASSERT_TRUE(
        CreateHardLinkA(dir.file("LINK.TW").c_str(), dir.file("SETUP.TW").c_str(), nullptr));
    std::string spelled = dir.path() + "\\.\\setup.tw";
    EXPECT_TRUE(platform.sameFile(dir.file("SETUP.TW").c_str(), spelled.c_str()));
    EXPECT_TRUE(platform.sameFile(dir.file("SETUP.TW").c_str(), dir.file("LINK.TW").c_str()));
    EXPECT_FALSE(platform.sameFile(dir.file("SETUP.TW").c_str(), dir.file("OTHER.TW").c_str()));
    EXPECT_FALSE(platform.sameFile(dir.file("SETUP.TW").c_str(), dir.file("SETUP.BAK").c_str()));
    // Only a hard link is a further name; another spelling is the same name.
    EXPECT_TRUE(platform.isFurtherName(dir.file("SETUP.TW").c_str(), dir.file("LINK.TW").c_str()));
    EXPECT_FALSE(platform.isFurtherName(dir.file("SETUP.TW").c_str(), spelled.c_str()));
    EXPECT_FALSE(
        platform.isFurtherName(dir.file("SETUP.TW").c_str(), dir.file("OTHER.TW").c_str()));
    EXPECT_FALSE(
        platform.isFurtherName(dir.file("SETUP.TW").c_str(), dir.file("SETUP.BAK").c_str()));
}

TEST_F(WindowsPlatformTest, KeepCopyKeepsContentsAndAttributesAndReplacesNothing) {
    writeHostText(dir.file("SETUP.TW"), "old");
    ASSERT_TRUE(SetFileAttributesA(dir.file("SETUP.TW").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(
        keepCopy(platform, dir.file("SETUP.TW").c_str(), dir.file("SETUP.BAK").c_str(), true));
    EXPECT_EQ(readHostFile(dir.file("SETUP.BAK")), "old");
    EXPECT_EQ(readHostFile(dir.file("SETUP.TW")), "old");
    EXPECT_NE(attributesOf(dir.file("SETUP.BAK")) & FILE_ATTRIBUTE_HIDDEN, 0u);

    writeHostText(dir.file("OTHER"), "other");
    EXPECT_FALSE(
        keepCopy(platform, dir.file("OTHER").c_str(), dir.file("SETUP.BAK").c_str(), true));
    EXPECT_EQ(readHostFile(dir.file("SETUP.BAK")), "old");
    EXPECT_FALSE(keepCopy(platform, dir.file("MISSING").c_str(), dir.file("NEW").c_str(), true));
    EXPECT_FALSE(platform.pathExists(dir.file("NEW").c_str()));
}

// Where no hard link can be made (another volume), the copy is a real one,
// written under a temporary name and moved into place whole.  A run that
// holds the lock first removes what a killed copy left beside the backup.
TEST_F(WindowsPlatformTest, KeepCopyCopiesToAnotherVolume) {
    // Under wine, Z:\dev\shm is a tmpfs apart from the temporary directory.
    const std::string otherVolume = "Z:\\dev\\shm";
    if (GetFileAttributesA(otherVolume.c_str()) == INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "no other volume at " << otherVolume;
    }
    const std::string name = "twtune-copy-" + std::to_string(GetCurrentProcessId()) + ".bak";
    const std::string copy = otherVolume + "\\" + name;
    const std::string stale = copy + ".twtune-Kil1ed";
    std::string old(100000, 'o');
    old.back() = 'x';
    writeHostText(dir.file("SETUP.TW"), old);
    writeHostText(stale, "partial");
    ASSERT_TRUE(SetFileAttributesA(stale.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesA(dir.file("SETUP.TW").c_str(), FILE_ATTRIBUTE_READONLY));
    const bool kept = keepCopy(platform, dir.file("SETUP.TW").c_str(), copy.c_str(), true);
    const std::string bytes = readHostFile(copy);
    const DWORD attributes = attributesOf(copy);
    std::vector<std::string> left;
    for (const std::string& entry : namesIn(otherVolume)) {
        if (entry.rfind(name, 0) != 0) continue;
        left.push_back(entry);
        SetFileAttributesA((otherVolume + "\\" + entry).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA((otherVolume + "\\" + entry).c_str());
    }
    EXPECT_TRUE(kept);
    EXPECT_TRUE(bytes == old) << "the backup is whole";
    EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(left, std::vector<std::string>{name})
        << "no temporary is left, the stale one neither";
}

// Names of what runs killed before their move left beside SETUP.TW, and of
// what only looks like it.
TEST_F(WindowsPlatformTest, OnlyALockHolderRemovesStaleTemporaries) {
    const std::string path = dir.file("SETUP.TW");
    const std::vector<std::string> stale = {"SETUP.TW.twtune-a1B2c3", "SETUP.TW.twtune-READON"};
    std::vector<std::string> kept = {"SETUP.TW",
                                     "SETUP.TW.twtune-a1B2c",
                                     "SETUP.TW.twtune-a1B2c3d",
                                     "SETUP.TW.twtune-a1_2c3",
                                     "SETUP.TW.twtune-",
                                     "OTHER.TW.twtune-a1B2c3"};
    for (const auto& group : {stale, kept}) {
        for (const std::string& name : group) writeHostText(dir.file(name), "x");
    }
    ASSERT_TRUE(SetFileAttributesA(dir.file(stale[1]).c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CreateDirectoryA(dir.file("SETUP.TW.twtune-Dir123").c_str(), nullptr));
    kept.push_back("SETUP.TW.twtune-Dir123");
    std::vector<std::string> all = kept;
    all.insert(all.end(), stale.begin(), stale.end());
    const auto sortedNames = [&] {
        std::vector<std::string> names = namesIn(dir.path());
        std::sort(names.begin(), names.end());
        return names;
    };
    std::sort(all.begin(), all.end());
    std::sort(kept.begin(), kept.end());

    // Without the lock another run may be writing any of them.
    PendingFile pending;
    ASSERT_TRUE(startFile(platform, path.c_str(), path.c_str(), false, pending));
    abandonFile(platform, pending);
    EXPECT_EQ(sortedNames(), all);

    ASSERT_TRUE(startFile(platform, path.c_str(), path.c_str(), true, pending));
    abandonFile(platform, pending);
    EXPECT_EQ(sortedNames(), kept);
}

TEST_F(WindowsPlatformTest, ANewFileTakesTheOldAttributesAndLetsNoOneIn) {
    const std::string path = dir.file("SETUP.TW");
    writeHostText(path, "old");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), kHiddenReadOnly));
    PendingFile pending;
    ASSERT_TRUE(startFile(platform, path.c_str(), path.c_str(), false, pending));
    const std::string temporary = pending.temporary;
    ASSERT_EQ(temporary.rfind(dir.file("SETUP.TW.twtune-"), 0), 0u) << temporary;
    EXPECT_FALSE(otherCanOpen(temporary, GENERIC_READ)) << "a new file lets no one in";
    EXPECT_TRUE(writeToFile(platform, pending, "new", 3)) << "the read-only new file is written";
    ASSERT_TRUE(finishFile(platform, pending, true)) << "and replaces a read-only one";
    EXPECT_EQ(readHostFile(path), "new");
    EXPECT_EQ(attributesOf(path) & kHiddenReadOnly, kHiddenReadOnly);
    EXPECT_EQ(namesIn(dir.path()).size(), 1u);
}

TEST_F(WindowsPlatformTest, AnAbandonedOrRefusedNewFileLeavesTheOldFileAlone) {
    const std::string path = dir.file("SETUP.TW");
    writeHostText(path, "old");
    PendingFile pending;
    ASSERT_TRUE(startFile(platform, path.c_str(), path.c_str(), false, pending));
    abandonFile(platform, pending);

    // Windows does not replace a file that someone has open.
    ASSERT_TRUE(startFile(platform, path.c_str(), path.c_str(), false, pending));
    ASSERT_TRUE(writeToFile(platform, pending, "new", 3));
    const HANDLE reader = openAsOther(path, GENERIC_READ, kShareReadWrite);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(finishFile(platform, pending, true));
    CloseHandle(reader);

    EXPECT_EQ(readHostFile(path), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"SETUP.TW"});
}

TEST_F(WindowsPlatformTest, TextFilesAreReadLineByLine) {
    writeHostText(dir.file("PARAMS.RSP"), "+CLOCK\r\n=INIT1:ATZ\r\n\x1Aignored");
    File text = platform.openText(dir.file("PARAMS.RSP").c_str());
    ASSERT_TRUE(text);
    char line[81];
    std::string lines;
    for (IoResult got; (got = platform.readLine(text, line, 80)).ok && got.count != 0;)
        lines += line;
    platform.closeText(text);
    EXPECT_EQ(lines, "+CLOCK\n=INIT1:ATZ\n");
}

// Locks are held per thread here as they are per process between runs, so
// each "other run" below is a thread with a platform of its own.
LockResult lockInOtherRun(const std::string& path) {
    LockResult result = LockResult::NoFile;
    std::thread other([&] {
        WindowsPlatform otherPlatform;
        result = otherPlatform.lockForUpdate(path.c_str(), 0);
    });
    other.join();
    return result;
}

TEST_F(WindowsPlatformTest, UpdateLockMakesRunsTakeTurns) {
    const std::string path = dir.file("SETUP.TW");
    writeHostText(path, "old");
    {
        WindowsPlatform holder;
        ASSERT_EQ(holder.lockForUpdate(path.c_str(), 0), LockResult::Locked);
        EXPECT_EQ(holder.lockForUpdate(path.c_str(), 0), LockResult::Locked) << "held already";
        EXPECT_EQ(lockInOtherRun(path), LockResult::TimedOut);
        // Other names of the same file lead to the same lock.
        ASSERT_TRUE(CreateHardLinkA(dir.file("LINK.TW").c_str(), path.c_str(), nullptr));
        EXPECT_EQ(lockInOtherRun(dir.file("LINK.TW")), LockResult::TimedOut);
        writeHostText(dir.file("OTHER.TW"), "other");
        EXPECT_EQ(lockInOtherRun(dir.file("OTHER.TW")), LockResult::Locked);
    }
    EXPECT_EQ(lockInOtherRun(path), LockResult::Locked) << "let go when the holder ends";
}

TEST_F(WindowsPlatformTest, UpdateLockMovesToTheFileThatReplacedTheLockedOne) {
    const std::string path = dir.file("SETUP.TW");
    writeHostText(path, "old");
    HANDLE holding = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        WindowsPlatform first;
        EXPECT_EQ(first.lockForUpdate(path.c_str(), 0), LockResult::Locked);
        SetEvent(holding);
        Sleep(300);
        PendingFile pending;
        EXPECT_TRUE(startFile(first, path.c_str(), path.c_str(), true, pending));
        EXPECT_TRUE(writeToFile(first, pending, "new", 3));
        EXPECT_TRUE(finishFile(first, pending, true));
    });
    WaitForSingleObject(holding, INFINITE);
    // Waits for the holder, then finds a new file in place of the old one.
    EXPECT_EQ(platform.lockForUpdate(path.c_str(), 10), LockResult::Locked);
    holder.join();
    CloseHandle(holding);
    EXPECT_EQ(readHostFile(path), "new");
    EXPECT_EQ(lockInOtherRun(path), LockResult::TimedOut) << "the new file is the one locked";
}

// Points one of this process's standard handles elsewhere for a while.
class RedirectedStdHandle {
  public:
    RedirectedStdHandle(DWORD which, HANDLE handle) : which_(which), saved_(GetStdHandle(which)) {
        SetStdHandle(which, handle);
    }
    ~RedirectedStdHandle() { SetStdHandle(which_, saved_); }
    RedirectedStdHandle(const RedirectedStdHandle&) = delete;
    RedirectedStdHandle& operator=(const RedirectedStdHandle&) = delete;

  private:
    DWORD which_;
    HANDLE saved_;
};

std::string drain(HANDLE pipe) {
    std::string bytes;
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got != 0)
        bytes.append(buffer, got);
    return bytes;
}

TEST(WindowsConsole, PipedOutputKeepsItsOrderAndBytes) {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 1 << 16));
    {
        RedirectedStdHandle out(STD_OUTPUT_HANDLE, write);
        RedirectedStdHandle err(STD_ERROR_HANDLE, write);
        WindowsPlatform platform;
        EXPECT_EQ(platform.screenRows(), 24) << "not a console";
        platform.writeOut("first\n");
        platform.writeErr("second\n");
        platform.writeOut("third\a\n");
    }
    CloseHandle(write);
    EXPECT_EQ(drain(read), "first\nsecond\nthird\a\n");
    CloseHandle(read);
}

TEST(WindowsKeys, PipedInputGivesOneByteAtATime) {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(write, "x\r\n\x03", 4, &put, nullptr));
    CloseHandle(write);
    {
        RedirectedStdHandle in(STD_INPUT_HANDLE, read);
        WindowsPlatform platform;
        EXPECT_FALSE(platform.keyWaiting()) << "type-ahead is a console's alone";
        EXPECT_EQ(platform.readKey(), 'x');
        EXPECT_EQ(platform.readKey(), 13);
        EXPECT_EQ(platform.readKey(), 13);
        EXPECT_EQ(platform.readKey(), 3);
        EXPECT_EQ(platform.readKey(), 0) << "the end of the input declines";
    }
    CloseHandle(read);
}

}  // namespace
}  // namespace tw
