// The Windows host against the real Win32 API: sharing modes, what is
// refused, saving by replacement, host names, the update lock and the
// standard streams.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "driver/lock_wait.h"
#include "platform/windows_host.h"
#include "run_tool.h"
#include "setup/safe_files.h"

namespace tw {
namespace {

constexpr DWORD kHiddenReadOnly = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
constexpr DWORD kHiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Opens a file the way another program would, to see what the host lets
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

// The file's access list as SDDL text; empty where it cannot be read.
std::wstring accessListOf(const std::wstring& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return L"";
    }
    LPWSTR text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                         DACL_SECURITY_INFORMATION, &text, nullptr);
    std::wstring list = text != nullptr ? text : L"";
    LocalFree(text);
    LocalFree(descriptor);
    return list;
}

// Whether the volume that holds `path` keeps named streams of files.
bool namedStreamsAt(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), 0, kShareReadWrite | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    DWORD flags = 0;
    GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0);
    CloseHandle(file);
    return (flags & FILE_NAMED_STREAMS) != 0;
}

std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The host name of a DOS path text, as the tool comes by it.
HostPath hostOf(FileSystem& files, const std::string& dosPath) {
    HostPath host;
    EXPECT_TRUE(files.hostPathOf(dosPath.c_str(), host).ok()) << dosPath;
    return host;
}

class WindowsHostTest : public ::testing::Test {
  protected:
    HostPath host(const std::string& file) { return hostOf(files, dir.file(file)); }

    TempDir dir;
    WindowsFileSystem files;
};

TEST_F(WindowsHostTest, SharesFilesAsDosProgramsExpect) {
    const std::string path = dir.file("SETUP.TW");
    File written = files.createNew(host("SETUP.TW"));
    ASSERT_TRUE(written);
    EXPECT_FALSE(otherCanOpen(path, GENERIC_READ)) << "a file being written lets no one in";
    EXPECT_TRUE(written.write("abc\n\r", 5).ok);
    EXPECT_TRUE(written.close().ok());
    const File again = files.createNew(host("SETUP.TW"));
    EXPECT_FALSE(again) << "only a file that is not there yet";
    EXPECT_EQ(again.failure().hostError(), ERROR_FILE_EXISTS);

    File read = files.openExisting(host("SETUP.TW"));
    ASSERT_TRUE(read);
    EXPECT_TRUE(otherCanOpen(path, GENERIC_READ | GENERIC_WRITE)) << "readers let others write";
    std::uint32_t length = 0;
    EXPECT_TRUE(read.length(length).ok());
    EXPECT_EQ(length, 5u);
    char bytes[8] = {};
    const IoResult got = read.read(bytes, sizeof bytes);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(std::string(bytes, got.count), "abc\n\r") << "binary: no text-mode translation";
}

TEST_F(WindowsHostTest, RefusesWhatIsNotARegularFile) {
    writeHostText(dir.file("FILE"), "x");
    ASSERT_TRUE(CreateDirectoryA(dir.file("DIR").c_str(), nullptr));
    EXPECT_EQ(files.kindOf(host("FILE")), FileKind::Regular);
    EXPECT_EQ(files.kindOf(host("DIR")), FileKind::Other);
    EXPECT_EQ(files.kindOf(host("MISSING")), FileKind::Missing);
    EXPECT_EQ(files.kindOf(host("A<B")), FileKind::Missing) << "a name Windows does not take";
    const struct {
        std::string path;
        int hostError;  // why opening it fails
    } refused[] = {
        {dir.file("DIR"), ERROR_ACCESS_DENIED},
        {"NUL", ERROR_ACCESS_DENIED},
        {dir.file("MISSING"), ERROR_FILE_NOT_FOUND},
        {dir.file("A<B"), ERROR_INVALID_NAME},
    };
    WindowsUpdateLock lock;
    for (const auto& [path, hostError] : refused) {
        SCOPED_TRACE(path);
        const File file = files.openExisting(hostOf(files, path));
        EXPECT_FALSE(file);
        EXPECT_EQ(file.failure().hostError(), hostError) << "the cause is kept";
        FileIdentity identity;
        EXPECT_EQ(lock.tryLock(hostOf(files, path), identity), LockAttempt::NoFile);
    }
    HostPath none;
    EXPECT_FALSE(files.hostPathOf("", none).ok()) << "an empty path names nothing";
}

// What a name itself is, and whether Windows lets this run write the file:
// not a read-only one; another program's sharing does not count.
TEST_F(WindowsHostTest, EntryFactsAndMayWrite) {
    writeHostText(dir.file("FILE"), "x");
    writeHostText(dir.file("LOCKED"), "l");
    ASSERT_TRUE(SetFileAttributesA(dir.file("LOCKED").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CreateHardLinkA(dir.file("LINK").c_str(), dir.file("FILE").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(dir.file("DIR").c_str(), nullptr));
    const struct {
        const char* name;
        FileKind kind;
        bool readOnly;
        std::uint32_t names;
        int mayWrite;  // the host error, 0 for yes
    } cases[] = {
        {"FILE", FileKind::Regular, false, 2, 0},
        {"LOCKED", FileKind::Regular, true, 1, ERROR_ACCESS_DENIED},
        {"DIR", FileKind::Other, false, 1, 0},
        {"MISSING", FileKind::Missing, false, 0, ERROR_FILE_NOT_FOUND},
    };
    const HANDLE reader = openAsOther(dir.file("FILE"), GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const EntryFacts facts = files.entryFacts(host(test.name));
        EXPECT_EQ(facts.kind, test.kind);
        EXPECT_FALSE(facts.link);
        EXPECT_EQ(facts.readOnly, test.readOnly);
        if (test.kind != FileKind::Other) {
            EXPECT_EQ(facts.names, test.names);
            EXPECT_EQ(files.mayWrite(host(test.name)).hostError(), test.mayWrite);
        }
    }
    CloseHandle(reader);
}

TEST_F(WindowsHostTest, RemovalRefusesDirectoriesAndMovingMayNotReplace) {
    writeHostText(dir.file("PLAIN"), "p");
    writeHostText(dir.file("LOCKED"), "l");
    ASSERT_TRUE(SetFileAttributesA(dir.file("LOCKED").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CreateDirectoryA(dir.file("DIR").c_str(), nullptr));
    EXPECT_FALSE(files.removeFile(host("DIR")).ok()) << "never a directory";
    EXPECT_EQ(files.kindOf(host("DIR")), FileKind::Other);

    EXPECT_EQ(files.moveFile(host("PLAIN"), host("LOCKED"), false).hostError(),
              ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(files.moveFile(host("PLAIN"), host("NEW"), false).ok());
    EXPECT_EQ(readHostFile(dir.file("NEW")), "p");
    EXPECT_TRUE(files.removeFile(host("NEW")).ok());
    EXPECT_EQ(files.kindOf(host("NEW")), FileKind::Missing);
    EXPECT_TRUE(files.removeFile(host("LOCKED")).ok()) << "read-only or not";
    EXPECT_EQ(files.kindOf(host("LOCKED")), FileKind::Missing);
}

// Windows does not replace a file that someone has open; a reader that lets
// go soon only delays the move.
TEST_F(WindowsHostTest, AMoveWaitsForAReaderThatLetsGoSoon) {
    writeHostText(dir.file("SETUP.TW"), "old");
    writeHostText(dir.file("NEW"), "new");
    const HANDLE reader = openAsOther(dir.file("SETUP.TW"), GENERIC_READ, kShareReadWrite);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::thread letGo([reader] {
        Sleep(300);
        CloseHandle(reader);
    });
    const Status moved = files.moveFile(host("NEW"), host("SETUP.TW"), true);
    letGo.join();
    EXPECT_TRUE(moved.ok()) << moved.hostError();
    EXPECT_EQ(readHostFile(dir.file("SETUP.TW")), "new");
}

TEST_F(WindowsHostTest, SameFileAndFurtherNamesCompareWhatNamesLeadTo) {
    writeHostText(dir.file("SETUP.TW"), "s");
    writeHostText(dir.file("OTHER.TW"), "s");
    ASSERT_TRUE(
        CreateHardLinkA(dir.file("LINK.TW").c_str(), dir.file("SETUP.TW").c_str(), nullptr));
    const HostPath setup = host("SETUP.TW");
    const HostPath spelled = hostOf(files, dir.path() + "\\.\\setup.tw");
    EXPECT_TRUE(files.sameFile(setup, spelled));
    EXPECT_TRUE(files.sameFile(setup, host("LINK.TW")));
    EXPECT_FALSE(files.sameFile(setup, host("OTHER.TW")));
    EXPECT_FALSE(files.sameFile(setup, host("SETUP.BAK")));
    // Only a hard link is a further name; another spelling is the same name.
    EXPECT_TRUE(files.isFurtherName(setup, host("LINK.TW")));
    EXPECT_FALSE(files.isFurtherName(setup, spelled));
    EXPECT_FALSE(files.isFurtherName(setup, host("OTHER.TW")));
    EXPECT_FALSE(files.isFurtherName(setup, host("SETUP.BAK")));
}

// Host names are the UTF-8 texts of wide names, so names outside the ANSI
// code page are listed and reached; DOS path texts are read in that code page.
TEST_F(WindowsHostTest, HostNamesAreTheUtf8OfWideNames) {
    const std::wstring directory = std::filesystem::path(dir.path()).wstring();
    const std::wstring wide = directory + L"\\SETUP.TW.\u00C5\u4E2D";
    const HANDLE made = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    CloseHandle(made);
    std::vector<std::string> found;
    const auto collect = [](void* context, const HostPath& name) {
        static_cast<std::vector<std::string>*>(context)->emplace_back(name.view());
    };
    ASSERT_TRUE(files.listFiles(host("SETUP.TW."), collect, &found).ok());
    ASSERT_EQ(found.size(), 1u);
    const std::string name = found[0].substr(found[0].size() - 5);
    EXPECT_EQ(name, "\xC3\x85\xE4\xB8\xAD") << "the name as UTF-8";
    HostPath listed;
    ASSERT_TRUE(listed.assign(found[0]));
    EXPECT_TRUE(files.openExisting(listed));
    HostPath resolved;
    ASSERT_TRUE(files.finalPath(listed, resolved).ok());
    EXPECT_TRUE(files.sameFile(resolved, listed));

    // DOS path texts are UTF-8, as the command line and the environment are
    // taken; a text that is not UTF-8 names nothing.
    const std::wstring japanese = directory + L"\\\u65E5\u672C";
    ASSERT_TRUE(CreateDirectoryW(japanese.c_str(), nullptr));
    const HostPath inFolder = hostOf(files, dir.path() + "\\\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(files.kindOf(inFolder), FileKind::Other);
    HostPath none;
    EXPECT_EQ(files.hostPathOf(dir.file("\xC4.TW").c_str(), none).hostError(),
              ERROR_NO_UNICODE_TRANSLATION);
}

// The backup's name is made from the name as Windows takes it.
TEST(WindowsNames, TrailingDotsAndBlanksOfTheLastNameAreDropped) {
    const struct {
        const char* typed;
        const char* resolved;
    } cases[] = {
        {"SETUP.TW.", "SETUP.TW"},
        {"C:\\TW\\SETUP.TW. .", "C:\\TW\\SETUP.TW"},
        {"TW.\\SETUP.TW", "TW.\\SETUP.TW"},
        {"C:\\TW\\..", "C:\\TW\\.."},
        {"C:.", "C:."},
        {"...", "..."},
    };
    WindowsFileSystem files;
    for (const auto& [typed, resolved] : cases) {
        PathText path;
        std::snprintf(path, sizeof path, "%s", typed);
        files.resolveName(path);
        EXPECT_STREQ(path, resolved) << typed;
    }
}

// Failures are told in the system's own words, as UTF-8 without a line end.
TEST(WindowsNames, FailuresAreDescribedInTheSystemsWords) {
    WindowsFileSystem files;
    wchar_t wide[256];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, ERROR_ACCESS_DENIED, 0, wide, 256, nullptr);
    ASSERT_GT(length, 2u);
    char system[512];
    const int put = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), system,
                                        sizeof system, nullptr, nullptr);
    std::string expected(system, static_cast<std::size_t>(put));
    while (!expected.empty() && std::strchr("\r\n ", expected.back()) != nullptr)
        expected.pop_back();
    char text[256];
    files.describe(Status::failure(ERROR_ACCESS_DENIED), text, sizeof text);
    EXPECT_EQ(text, expected);
    char short_[5];
    files.describe(Status::failure(ERROR_ACCESS_DENIED), short_, sizeof short_);
    EXPECT_EQ(std::string(short_), expected.substr(0, 4)) << "cut to the room";
    files.describe(Status::failure(0), text, sizeof text);
    EXPECT_STREQ(text, "Operation failed") << "no code from the host";
}

// A directory named in TW is reached by its Unicode name.
TEST(WindowsNames, TheEnvironmentIsTakenInUtf8) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"TWTUNE_TEST_DIR", L"C:\\\u65E5\u672C\\\u00C5"));
    WindowsEnvironment environment;
    const char* value = environment.getEnv("TWTUNE_TEST_DIR");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "C:\\\xE6\x97\xA5\xE6\x9C\xAC\\\xC3\x85");
    SetEnvironmentVariableW(L"TWTUNE_TEST_DIR", L"");
    value = environment.getEnv("TWTUNE_TEST_DIR");
    ASSERT_NE(value, nullptr) << "set, if empty";
    EXPECT_STREQ(value, "");
    SetEnvironmentVariableW(L"TWTUNE_TEST_DIR", nullptr);
    EXPECT_EQ(environment.getEnv("TWTUNE_TEST_DIR"), nullptr);
}

// Closes and removes a pending file, as a run that gives it up does.
void abandon(FileSystem& files, PendingFile& pending) {
    pending.file.close();
    files.removeFile(pending.temporary);
}

// Writes `bytes` under a temporary name of `name` and puts it in its place.
Status saveAs(FileSystem& files, const HostPath& name, const std::string& bytes) {
    PendingFile pending;
    Status status = startFile(files, name, &name, pending);
    if (status) status = writeToFile(files, pending, bytes.data(), bytes.size());
    if (status) status = flushFile(files, pending);
    if (status) status = placeFile(files, pending);
    return status;
}

// A backup is staged as a flushed copy: a further name of a file that the
// mailer holds open could be neither moved into place nor removed.
TEST_F(WindowsHostTest, AStagedCopyIsACopyWithTheAttributes) {
    writeHostText(dir.file("SETUP.TW"), "old");
    ASSERT_TRUE(SetFileAttributesA(dir.file("SETUP.TW").c_str(), FILE_ATTRIBUTE_HIDDEN));
    HostPath staged;
    ASSERT_TRUE(stageCopy(files, host("SETUP.TW"), host("SETUP.BAK"), staged).ok());
    EXPECT_EQ(std::string(staged.view()).rfind(std::string(host("SETUP.BAK").view()), 0), 0u);
    EXPECT_EQ(readHostFile(std::string(staged.view())), "old");
    EXPECT_NE(attributesOf(std::string(staged.view())) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_FALSE(files.isFurtherName(host("SETUP.TW"), staged));
    EXPECT_EQ(files.kindOf(host("SETUP.BAK")), FileKind::Missing) << "only staged";

    HostPath none;
    EXPECT_EQ(stageCopy(files, host("MISSING"), host("NEW"), none).hostError(),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(namesIn(dir.path()).size(), 2u) << "nothing is left of a failed copy";
}

// Where no hard link can be made (another volume), the copy is a real one,
// written under a temporary name and moved into place whole.  A run that
// holds the lock first removes what a killed copy left beside the backup.
TEST_F(WindowsHostTest, AStagedCopyToAnotherVolumeIsARealOne) {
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
    const HostPath copyHost = hostOf(files, copy);
    removeStaleTemporaries(files, copyHost);
    HostPath staged;
    const Status kept = stageCopy(files, host("SETUP.TW"), copyHost, staged);
    const Status moved = kept ? files.moveFile(staged, copyHost, true) : kept;
    const std::string bytes = readHostFile(copy);
    const DWORD attributes = attributesOf(copy);
    std::vector<std::string> left;
    for (const std::string& entry : namesIn(otherVolume)) {
        if (entry.rfind(name, 0) != 0) continue;
        left.push_back(entry);
        SetFileAttributesA((otherVolume + "\\" + entry).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA((otherVolume + "\\" + entry).c_str());
    }
    EXPECT_TRUE(kept.ok()) << kept.hostError();
    EXPECT_TRUE(moved.ok()) << moved.hostError();
    EXPECT_TRUE(bytes == old) << "the backup is whole";
    EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(left, std::vector<std::string>{name})
        << "no temporary is left, the stale one neither";
}

// Names of what runs killed before their move left beside SETUP.TW, and of
// what only looks like it.
TEST_F(WindowsHostTest, OnlyStaleTemporariesAreRemoved) {
    const HostPath path = host("SETUP.TW");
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
    std::sort(kept.begin(), kept.end());
    removeStaleTemporaries(files, path);
    EXPECT_EQ(namesIn(dir.path()), kept);
}

TEST_F(WindowsHostTest, ANewFileTakesTheOldAttributesAndLetsNoOneIn) {
    const std::string path = dir.file("SETUP.TW");
    const HostPath setup = host("SETUP.TW");
    writeHostText(path, "old");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), kHiddenReadOnly));
    PendingFile pending;
    ASSERT_TRUE(startFile(files, setup, &setup, pending).ok());
    const std::string temporary(pending.temporary.view());
    ASSERT_EQ(temporary.rfind(std::string(setup.view()) + ".twtune-", 0), 0u) << temporary;
    EXPECT_FALSE(otherCanOpen(temporary, GENERIC_READ)) << "a new file lets no one in";
    EXPECT_TRUE(writeToFile(files, pending, "new", 3).ok()) << "the read-only new file is written";
    ASSERT_TRUE(flushFile(files, pending).ok());
    ASSERT_TRUE(placeFile(files, pending).ok()) << "and replaces a read-only one";
    EXPECT_EQ(readHostFile(path), "new");
    EXPECT_EQ(attributesOf(path) & kHiddenReadOnly, kHiddenReadOnly);
    EXPECT_EQ(namesIn(dir.path()).size(), 1u);
}

TEST_F(WindowsHostTest, AnAbandonedOrRefusedNewFileLeavesTheOldFileAlone) {
    const std::string path = dir.file("SETUP.TW");
    const HostPath setup = host("SETUP.TW");
    writeHostText(path, "old");
    PendingFile pending;
    ASSERT_TRUE(startFile(files, setup, &setup, pending).ok());
    abandon(files, pending);

    // Windows does not replace a file that someone keeps open.
    const HANDLE reader = openAsOther(path, GENERIC_READ, kShareReadWrite);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(saveAs(files, setup, "new").ok());
    CloseHandle(reader);

    EXPECT_EQ(readHostFile(path), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"SETUP.TW"});
}

// The new file takes the old one's place with what protects it: its
// attributes, its access list and, where the volume has them, its named
// streams.
class ReplacementTest : public WindowsHostTest {
  protected:
    void SetUp() override { writeHostText(dir.file("SETUP.TW"), "old"); }
    void replace() {
        ASSERT_TRUE(saveAs(files, host("SETUP.TW"), "new").ok());
        EXPECT_EQ(readHostFile(dir.file("SETUP.TW")), "new");
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"SETUP.TW"});
    }

    const std::wstring path = std::filesystem::path(dir.file("SETUP.TW")).wstring();
};

TEST_F(ReplacementTest, KeepsTheAttributes) {
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), kHiddenSystem | FILE_ATTRIBUTE_READONLY));
    replace();
    EXPECT_EQ(attributesOf(dir.file("SETUP.TW")) & (kHiddenSystem | FILE_ATTRIBUTE_READONLY),
              kHiddenSystem | FILE_ATTRIBUTE_READONLY);
}

TEST_F(ReplacementTest, KeepsTheAccessList) {
    // Open to its owner and the system alone, nothing inherited.
    const wchar_t* narrow = L"D:P(A;;FA;;;OW)(A;;FA;;;SY)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(narrow, SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    ASSERT_TRUE(SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor));
    LocalFree(descriptor);
    const std::wstring list = accessListOf(path);
    if (list.rfind(L"D:P", 0) != 0) {
        GTEST_SKIP() << "the file system keeps no access list as set (wine shows one made from "
                        "the file's Unix mode)";
    }
    replace();
    EXPECT_EQ(accessListOf(path), list);
}

TEST_F(ReplacementTest, KeepsNamedStreams) {
    if (!namedStreamsAt(path)) GTEST_SKIP() << "the volume keeps no named streams (nor does wine)";
    writeHostText(dir.file("SETUP.TW:origin"), "mailer");
    replace();
    EXPECT_EQ(readHostFile(dir.file("SETUP.TW:origin")), "mailer");
}

// Locks are held per thread here as they are per process between runs, so
// each "other run" below is a thread with a lock of its own.
LockAttempt lockInOtherRun(const HostPath& path) {
    LockAttempt result = LockAttempt::NoFile;
    std::thread other([&] {
        WindowsUpdateLock otherLock;
        FileIdentity locked;
        result = otherLock.tryLock(path, locked);
    });
    other.join();
    return result;
}

TEST_F(WindowsHostTest, UpdateLockMakesRunsTakeTurns) {
    const HostPath path = host("SETUP.TW");
    writeHostText(dir.file("SETUP.TW"), "old");
    writeHostText(dir.file("OTHER.TW"), "other");
    ASSERT_TRUE(
        CreateHardLinkA(dir.file("LINK.TW").c_str(), dir.file("SETUP.TW").c_str(), nullptr));
    FileIdentity locked;
    {
        WindowsUpdateLock holder;
        ASSERT_EQ(holder.tryLock(path, locked), LockAttempt::Locked);
        FileIdentity again;
        EXPECT_EQ(holder.tryLock(path, again), LockAttempt::Locked) << "held already";
        EXPECT_EQ(again, locked);
        EXPECT_EQ(lockInOtherRun(path), LockAttempt::Busy);
        // Other names of the same file lead to the same lock.
        EXPECT_EQ(lockInOtherRun(host("LINK.TW")), LockAttempt::Busy);
        EXPECT_EQ(lockInOtherRun(host("OTHER.TW")), LockAttempt::Locked);
        FileIdentity identity;
        ASSERT_TRUE(holder.identityOf(host("LINK.TW"), identity));
        EXPECT_EQ(identity, locked);
        ASSERT_TRUE(holder.identityOf(host("OTHER.TW"), identity));
        EXPECT_NE(identity, locked);
        EXPECT_FALSE(holder.identityOf(host("MISSING"), identity));

        holder.release(locked);
        EXPECT_EQ(lockInOtherRun(path), LockAttempt::Locked) << "let go when released";
        ASSERT_EQ(holder.tryLock(path, locked), LockAttempt::Locked);
    }
    EXPECT_EQ(lockInOtherRun(path), LockAttempt::Locked) << "let go when the holder ends";
}

TEST_F(WindowsHostTest, UpdateLockMovesToTheFileThatReplacedTheLockedOne) {
    const HostPath path = host("SETUP.TW");
    writeHostText(dir.file("SETUP.TW"), "old");
    HANDLE holding = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        WindowsFileSystem holderFiles;
        WindowsUpdateLock first;
        FileIdentity locked;
        EXPECT_EQ(first.tryLock(path, locked), LockAttempt::Locked);
        SetEvent(holding);
        Sleep(300);
        EXPECT_TRUE(saveAs(holderFiles, path, "new").ok());
    });
    WaitForSingleObject(holding, INFINITE);
    // Waits for the holder, then finds a new file in place of the old one.
    WindowsUpdateLock lock;
    EXPECT_EQ(lockWithin(lock, path, 10000), LockResult::Locked);
    holder.join();
    CloseHandle(holding);
    EXPECT_EQ(readHostFile(dir.file("SETUP.TW")), "new");
    EXPECT_EQ(lockInOtherRun(path), LockAttempt::Busy) << "the new file is the one locked";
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

// A pipe holding `bytes`, its writing end closed.
HANDLE pipeHolding(const std::string& bytes) {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, nullptr, 0)) return nullptr;
    DWORD put = 0;
    WriteFile(write, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(write);
    return read;
}

std::string drain(HANDLE pipe) {
    std::string bytes;
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got != 0)
        bytes.append(buffer, got);
    return bytes;
}

// Response files may come from standard input: read as a file, the writer's
// close is its end, and standard input itself stays open.
TEST(WindowsStandardInput, IsReadAsAFileThatStaysOpen) {
    const HANDLE read = pipeHolding("+CLOCK\r\n\x1A");
    ASSERT_NE(read, nullptr);
    {
        RedirectedStdHandle in(STD_INPUT_HANDLE, read);
        WindowsFileSystem files;
        File input = files.openStandardInput();
        ASSERT_TRUE(input);
        char bytes[32];
        const IoResult got = input.read(bytes, sizeof bytes);
        EXPECT_TRUE(got.ok) << got.hostError;
        EXPECT_EQ(std::string(bytes, got.count), "+CLOCK\r\n\x1A");
        const IoResult end = input.readSome(bytes, sizeof bytes);
        EXPECT_TRUE(end.ok) << "a closed pipe has ended";
        EXPECT_EQ(end.count, 0u);
        EXPECT_TRUE(input.close().ok());
    }
    DWORD flags = 0;
    EXPECT_TRUE(GetHandleInformation(read, &flags)) << "standard input is not closed";
    CloseHandle(read);
}

TEST(WindowsConsole, PipedOutputKeepsItsOrderAndBytes) {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 1 << 16));
    {
        RedirectedStdHandle out(STD_OUTPUT_HANDLE, write);
        RedirectedStdHandle err(STD_ERROR_HANDLE, write);
        WindowsHost host;
        EXPECT_EQ(host.terminal.screenRows(), 24) << "not a console";
        EXPECT_FALSE(host.terminal.outputIsTerminal());
        host.streams.writeOutput("first\n");
        host.streams.writeError("second\n");
        host.streams.writeOutput("third\a\n");
    }
    CloseHandle(write);
    EXPECT_EQ(drain(read), "first\r\nsecond\r\nthird\a\r\n") << "lines end as DOS text";
    CloseHandle(read);
}

TEST(WindowsKeys, PipedInputGivesOneByteAtATime) {
    const HANDLE read = pipeHolding("x\r\n\x03");
    ASSERT_NE(read, nullptr);
    {
        RedirectedStdHandle in(STD_INPUT_HANDLE, read);
        WindowsTerminal terminal;
        EXPECT_FALSE(terminal.keyWaiting()) << "type-ahead is a console's alone";
        EXPECT_EQ(terminal.readKey(), 'x');
        EXPECT_EQ(terminal.readKey(), kEnterKey);
        EXPECT_EQ(terminal.readKey(), kEnterKey);
        EXPECT_EQ(terminal.readKey(), 3);
        EXPECT_EQ(terminal.readKey(), 0) << "the end of the input declines";
    }
    CloseHandle(read);
}

}  // namespace
}  // namespace tw
