// The Windows host against the real Win32 API: held directories, sharing
// modes, what is refused, saving by replacement, host names, the update lock
// and the standard streams.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "driver/lock_wait.h"
#include "platform/windows/host.h"
#include "platform/windows/io.h"
#include "run_tool.h"
#include "setup/held_setup.h"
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

// Holds the directory of `path`, as a run holds its setup file's; `name` is
// the entry's name there.
std::unique_ptr<Directory> holdOf(FileSystem& files, const std::string& path, HostPath& name) {
    Status status;
    auto directory = files.holdDirectory(hostOf(files, path), name, status);
    EXPECT_EQ(directory != nullptr, status.ok()) << path;
    return directory;
}

std::set<std::string> namesListed(Directory& directory) {
    std::set<std::string> names;
    const auto collect = [](void* context, const char* name) {
        static_cast<std::set<std::string>*>(context)->insert(name);
    };
    EXPECT_TRUE(directory.listNames(collect, &names).ok());
    return names;
}

// The scratch directory, held as a run holds its setup file's.
class WindowsHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostPath name;
        held_ = holdOf(files, dir.file("ANY"), name);
        ASSERT_TRUE(held_);
        EXPECT_EQ(name.view(), "ANY");
    }
    HostPath host(const std::string& file) { return hostOf(files, dir.file(file)); }
    Directory& directory() { return *held_; }
    File open(const char* name) {
        EntryFacts facts;
        return directory().openExisting(name, facts);
    }
    FileIdentity identityOf(const char* name) { return directory().entryFacts(name).identity; }

    TempDir dir;
    WindowsFileSystem files;

  private:
    std::unique_ptr<Directory> held_;
};

TEST_F(WindowsHostTest, SharesFilesAsDosProgramsExpect) {
    const std::string path = dir.file("SETUP.TW");
    File written = directory().createNew("SETUP.TW");
    ASSERT_TRUE(written);
    EXPECT_FALSE(otherCanOpen(path, GENERIC_READ)) << "a file being written lets no one in";
    EXPECT_TRUE(written.write("abc\n\r", 5).ok);
    EXPECT_TRUE(written.close().ok());
    const File again = directory().createNew("SETUP.TW");
    EXPECT_FALSE(again) << "only a file that is not there yet";
    EXPECT_EQ(again.failure().hostError(), ERROR_FILE_EXISTS);

    // Read from the held directory, and by its path as a response file is.
    EntryFacts facts;
    File held = directory().openExisting("SETUP.TW", facts);
    File named = files.openExisting(host("SETUP.TW"));
    for (File* read : {&held, &named}) {
        ASSERT_TRUE(*read);
        EXPECT_TRUE(otherCanOpen(path, GENERIC_READ | GENERIC_WRITE)) << "readers let others write";
        EXPECT_EQ(read->facts().size, 5u);
        char bytes[8] = {};
        const IoResult got = read->read(bytes, sizeof bytes);
        EXPECT_TRUE(got.ok);
        EXPECT_EQ(std::string(bytes, got.count), "abc\n\r") << "binary: no text-mode translation";
    }
    EXPECT_EQ(facts.size, 5u);
    EXPECT_EQ(facts.identity, named.facts().identity);
}

// Windows lets no one replace a file that anyone holds open, so a file read
// from a held directory is opened again for each call: it keeps no one from
// replacing it, and once it is replaced, reading it fails rather than give
// another file's bytes.
TEST_F(WindowsHostTest, AFileReadFromAHeldDirectoryKeepsNoOneFromReplacingIt) {
    writeHostText(dir.file("SETUP.TW"), "old file");
    writeHostText(dir.file("NEW"), "new file");
    EntryFacts facts;
    File reader = directory().openExisting("SETUP.TW", facts);
    ASSERT_TRUE(reader);
    char bytes[8] = {};
    ASSERT_EQ(reader.read(bytes, 4).count, 4u);
    const IoResult rest = reader.read(bytes + 4, 4);
    EXPECT_EQ(std::string(bytes, 4 + rest.count), "old file") << "each read goes on where it ended";
    EXPECT_EQ(reader.facts().identity, facts.identity);

    ASSERT_TRUE(MoveFileExA(dir.file("NEW").c_str(), dir.file("SETUP.TW").c_str(),
                            MOVEFILE_REPLACE_EXISTING))
        << "another program replaces the file being read: " << GetLastError();
    const IoResult got = reader.read(bytes, sizeof bytes);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.failure.hostError(), ERROR_FILE_INVALID);
    EXPECT_NE(reader.facts().identity, facts.identity);
    EXPECT_TRUE(reader.close().ok());
    EXPECT_EQ(readHostFile(dir.file("SETUP.TW")), "new file");
}

TEST_F(WindowsHostTest, RefusesWhatIsNotARegularFile) {
    writeHostText(dir.file("FILE"), "x");
    ASSERT_TRUE(CreateDirectoryA(dir.file("DIR").c_str(), nullptr));
    EXPECT_EQ(files.kindOf(host("FILE")), FileKind::Regular);
    EXPECT_EQ(files.kindOf(host("DIR")), FileKind::Other);
    EXPECT_EQ(files.kindOf(host("MISSING")), FileKind::Missing);
    EXPECT_EQ(files.kindOf(host("A<B")), FileKind::Missing) << "a name Windows does not take";
    const struct {
        const char* name;
        FileKind kind;  // of the entry itself
        int hostError;  // why opening it fails
    } refused[] = {
        {"DIR", FileKind::Other, ERROR_ACCESS_DENIED},
        {"NUL", FileKind::Other, kErrorNotAFile},  // the device, in any directory
        {"MISSING", FileKind::Missing, ERROR_FILE_NOT_FOUND},
        {"A<B", FileKind::Missing, ERROR_INVALID_NAME},
    };
    WindowsUpdateLock lock;
    for (const auto& [name, kind, hostError] : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(directory().entryFacts(name).kind, kind);
        EntryFacts facts;
        File file = directory().openExisting(name, facts);
        EXPECT_FALSE(file);
        EXPECT_EQ(file.failure().hostError(), hostError) << "the cause is kept";
        EXPECT_EQ(files.openExisting(host(name)).failure().hostError(), hostError) << "by path";
        EXPECT_EQ(lock.tryLock(file, facts.identity), LockAttempt::NoFile);
    }
    HostPath none;
    EXPECT_FALSE(files.hostPathOf("", none).ok()) << "an empty path names nothing";
}

// What a name itself is, and whether Windows lets this run write the file:
// not a read-only one; another program's sharing does not count.  Every name
// of a file, however spelled and through whichever directory held, gives the
// file's identity.
TEST_F(WindowsHostTest, EntryFactsAndMayWrite) {
    writeHostText(dir.file("FILE"), "xyz");
    writeHostText(dir.file("LOCKED"), "l");
    ASSERT_TRUE(SetFileAttributesA(dir.file("LOCKED").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CreateHardLinkA(dir.file("LINK").c_str(), dir.file("FILE").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(dir.file("DIR").c_str(), nullptr));
    const struct {
        const char* name;
        FileKind kind;
        bool readOnly;
        std::uint32_t names;
        std::uint64_t size;
        int mayWrite;  // the host error, 0 for yes
    } cases[] = {
        {"FILE", FileKind::Regular, false, 2, 3, 0},
        {"LINK", FileKind::Regular, false, 2, 3, 0},
        {"LOCKED", FileKind::Regular, true, 1, 1, ERROR_ACCESS_DENIED},
        {"DIR", FileKind::Other, false, 1, 0, 0},
        {"MISSING", FileKind::Missing, false, 0, 0, ERROR_FILE_NOT_FOUND},
    };
    const HANDLE reader = openAsOther(dir.file("FILE"), GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const EntryFacts facts = directory().entryFacts(test.name);
        EXPECT_EQ(facts.kind, test.kind);
        EXPECT_FALSE(facts.link);
        EXPECT_EQ(facts.readOnly, test.readOnly);
        if (test.kind == FileKind::Other) continue;
        EXPECT_EQ(facts.names, test.names);
        EXPECT_EQ(facts.size, test.size);
        EXPECT_EQ(directory().mayWrite(test.name).hostError(), test.mayWrite);
    }
    CloseHandle(reader);

    const FileIdentity file = identityOf("FILE");
    EXPECT_NE(file, FileIdentity{});
    EXPECT_EQ(identityOf("LINK"), file) << "a further name";
    EXPECT_NE(identityOf("LOCKED"), file);
    EXPECT_EQ(identityOf("MISSING"), FileIdentity{});
    HostPath spelled;
    const auto other = holdOf(files, dir.path() + "\\DIR\\..\\.\\file", spelled);
    ASSERT_TRUE(other);
    EXPECT_EQ(spelled.view(), "file");
    EXPECT_EQ(other->entryFacts(spelled.c_str()).identity, file) << "another spelling";
}

// A held directory is where the path named it when it was held: Windows lets
// no one rename or remove it meanwhile, and its calls reach its entries
// there.
TEST_F(WindowsHostTest, AHeldDirectoryStaysWhereItIs) {
    const std::string sub = dir.file("SUB");
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    HostPath name;
    auto held = holdOf(files, sub + "\\SETUP.TW", name);
    ASSERT_TRUE(held);
    EXPECT_FALSE(MoveFileA(sub.c_str(), dir.file("MOVED").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(RemoveDirectoryA(sub.c_str()));
    EXPECT_TRUE(held->createNew(name.c_str()).close().ok());
    EXPECT_EQ(readHostFile(sub + "\\SETUP.TW"), "");
    held.reset();
    EXPECT_TRUE(MoveFileA(sub.c_str(), dir.file("MOVED").c_str())) << "let go with the object";
}

// Sets the current directory for a while.
class CurrentDirectory {
  public:
    explicit CurrentDirectory(const std::string& path) {
        GetCurrentDirectoryW(MAX_PATH, saved_);
        SetCurrentDirectoryA(path.c_str());
    }
    ~CurrentDirectory() { SetCurrentDirectoryW(saved_); }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

  private:
    wchar_t saved_[MAX_PATH + 1] = {};
};

// The directory of a path is what stands before its name, as Windows reads
// the path: the current directory, that of a drive ("C:NAME"), a root, and
// where nothing leads, none.
TEST_F(WindowsHostTest, APathIsHeldAsWindowsReadsIt) {
    ASSERT_TRUE(CreateDirectoryA(dir.file("SUB").c_str(), nullptr));
    writeHostText(dir.file("FILE"), "f");
    const std::string drive = dir.path().substr(0, 2);
    ASSERT_EQ(drive[1], ':');
    const CurrentDirectory current(dir.path());
    const struct {
        std::string path;
        const char* name;     // the entry's name in the directory held
        std::string created;  // where a file made under that name lands
    } cases[] = {
        {"NEW1", "NEW1", dir.file("NEW1")},
        {drive + "NEW2", "NEW2", dir.file("NEW2")},
        {"SUB/NEW3", "NEW3", dir.file("SUB/NEW3")},
        {dir.path() + "\\SUB\\..\\SUB\\NEW4. .", "NEW4", dir.file("SUB/NEW4")},
        {"SUB\\NEW5\\.", "NEW5", dir.file("SUB/NEW5")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        HostPath name;
        const auto held = holdOf(files, test.path, name);
        ASSERT_TRUE(held);
        EXPECT_EQ(name.view(), test.name);
        EXPECT_TRUE(held->createNew(name.c_str()).close().ok());
        EXPECT_EQ(readHostFile(test.created), "");
    }
    HostPath name;
    const auto root = holdOf(files, drive + "\\", name);
    ASSERT_TRUE(root) << "a root, with no name in it";
    EXPECT_EQ(name.view(), "");
    EXPECT_EQ(root->entryFacts(name.c_str()).kind, FileKind::Missing);
    for (const std::string nowhere : {"MISSING\\NAME", "FILE\\NAME"}) {
        Status status;
        EXPECT_FALSE(files.holdDirectory(hostOf(files, nowhere), name, status)) << nowhere;
        EXPECT_FALSE(status.ok()) << nowhere;
    }
}

// Where the directory's path and a name are too long for Win32, the entry is
// reached with the "\\?\" prefix, its name resolved as Windows would.
TEST_F(WindowsHostTest, AnEntryWhosePathIsLongIsReachedAsAnyOther) {
    const std::string name(240, 'N');
    ASSERT_GT(dir.path().size() + 1 + name.size(), static_cast<std::size_t>(MAX_PATH));
    const std::string typed = name + ". .";
    File made = directory().createNew(typed.c_str());
    ASSERT_TRUE(made);
    EXPECT_TRUE(made.write("new", 3).ok);
    EXPECT_TRUE(made.close().ok());
    EXPECT_EQ(namesListed(directory()), (std::set<std::string>{".", "..", name}));
    EXPECT_EQ(directory().entryFacts(typed.c_str()).size, 3u);
    EntryFacts facts;
    EXPECT_TRUE(directory().openExisting(name.c_str(), facts));
    EXPECT_TRUE(directory().moveFile(typed.c_str(), "SETUP.BAK").ok());
    EXPECT_TRUE(directory().removeFile("SETUP.BAK").ok());
    EXPECT_EQ(namesListed(directory()), (std::set<std::string>{".", ".."}));
}

TEST_F(WindowsHostTest, MovesReplaceAndRemovalsRemoveFilesButNoDirectory) {
    writeHostText(dir.file("PLAIN"), "p");
    writeHostText(dir.file("LOCKED"), "l");
    ASSERT_TRUE(SetFileAttributesA(dir.file("LOCKED").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CreateDirectoryA(dir.file("DIR").c_str(), nullptr));
    EXPECT_FALSE(directory().removeFile("DIR").ok()) << "never a directory";
    EXPECT_EQ(files.kindOf(host("DIR")), FileKind::Other);
    // Windows refuses it as access denied, as it refuses a file that someone
    // has open; only that is waited out.
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(directory().moveFile("PLAIN", "DIR").hostError(), ERROR_ACCESS_DENIED);
    EXPECT_LT(GetTickCount64() - start, 1000u) << "a directory is refused at once";

    EXPECT_TRUE(directory().moveFile("PLAIN", "LOCKED").ok()) << "read-only or not";
    EXPECT_EQ(readHostFile(dir.file("LOCKED")), "p");
    EXPECT_EQ(files.kindOf(host("PLAIN")), FileKind::Missing);
    ASSERT_TRUE(SetFileAttributesA(dir.file("LOCKED").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(directory().removeFile("LOCKED").ok()) << "read-only or not";
    EXPECT_EQ(files.kindOf(host("LOCKED")), FileKind::Missing);
    EXPECT_TRUE(directory().sync().ok());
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
    const Status moved = directory().moveFile("NEW", "SETUP.TW");
    letGo.join();
    EXPECT_TRUE(moved.ok()) << moved.hostError();
    EXPECT_EQ(readHostFile(dir.file("SETUP.TW")), "new");
}

// Host names are the UTF-8 texts of wide names, so names outside the ANSI
// code page are listed and reached; DOS path texts are read in that code page.
TEST_F(WindowsHostTest, HostNamesAreTheUtf8OfWideNames) {
    const std::wstring directoryPath = std::filesystem::path(dir.path()).wstring();
    const std::wstring wide = directoryPath + L"\\SETUP.TW.\u00C5\u4E2D";
    const HANDLE made = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    CloseHandle(made);
    const std::set<std::string> listed = namesListed(directory());
    const std::string name = "SETUP.TW.\xC3\x85\xE4\xB8\xAD";
    EXPECT_EQ(listed, (std::set<std::string>{".", "..", name})) << "the name as UTF-8";
    EXPECT_TRUE(open(name.c_str()));
    const FileIdentity identity = identityOf(name.c_str());
    HostPath resolved;
    ASSERT_TRUE(files.finalPath(host(name), resolved).ok());
    HostPath entry;
    Status status;
    const auto there = files.holdDirectory(resolved, entry, status);
    ASSERT_TRUE(there);
    EXPECT_EQ(entry.view(), name);
    EXPECT_EQ(there->entryFacts(entry.c_str()).identity, identity);

    // DOS path texts are UTF-8, as the command line and the environment are
    // taken; a text that is not UTF-8 names nothing.
    const std::wstring japanese = directoryPath + L"\\\u65E5\u672C";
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
    windowsFailure(ERROR_ACCESS_DENIED).describe(text, sizeof text);
    EXPECT_EQ(text, expected);
    char short_[5];
    windowsFailure(ERROR_ACCESS_DENIED).describe(short_, sizeof short_);
    EXPECT_EQ(std::string(short_), expected.substr(0, 4)) << "cut to the room";
    const Status unexplained = Status::failure();
    EXPECT_FALSE(unexplained.hasReason()) << "no code from the host";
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
void abandon(PendingFile& pending) {
    pending.file.close();
    pending.directory->removeFile(pending.temporary.c_str());
}

// Removes the temporary files of both kinds named after `owner`, as the run
// that holds the update lock after a killed one does.
void removeTemporaries(Directory& directory, const char* owner) {
    visitTemporaries(
        directory, owner,
        [](void* context, const char* name, TemporaryKind) {
            static_cast<Directory*>(context)->removeFile(name);
        },
        &directory);
}

// Writes `bytes` under a temporary name of `name` and puts it in its place,
// with the attributes of the file there, which stays open meanwhile as a
// run's setup file does.
Status saveAs(FileSystem& files, Directory& directory, const char* name, const std::string& bytes) {
    EntryFacts facts;
    const File old = directory.openExisting(name, facts);
    PendingFile pending;
    Status status = startFile(files, directory, name, TemporaryKind::NewFile, pending);
    if (status) status = writeToFile(pending, bytes.data(), bytes.size());
    if (status) status = finishFile(pending, old ? &old : nullptr);
    if (status) status = placeFile(pending);
    return status;
}

// A backup is staged as a flushed copy: a further name of a file that the
// mailer holds open could be neither moved into place nor removed.
TEST_F(WindowsHostTest, AStagedCopyIsACopyWithTheAttributes) {
    writeHostText(dir.file("SETUP.TW"), "old");
    ASSERT_TRUE(SetFileAttributesA(dir.file("SETUP.TW").c_str(), FILE_ATTRIBUTE_HIDDEN));
    HostPath staged;
    bool linked = true;
    ASSERT_TRUE(
        stageCopy(files, directory(), "SETUP.TW", directory(), "SETUP.BAK", staged, linked).ok());
    EXPECT_FALSE(linked);
    EXPECT_EQ(staged.view().rfind("SETUP.BAK.twtune-bak-", 0), 0u) << staged.view();
    const std::string copy = dir.file(std::string(staged.view()));
    EXPECT_EQ(readHostFile(copy), "old");
    EXPECT_NE(attributesOf(copy) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_NE(identityOf(staged.c_str()), identityOf("SETUP.TW")) << "a copy, no further name";
    EXPECT_EQ(files.kindOf(host("SETUP.BAK")), FileKind::Missing) << "only staged";

    HostPath none;
    EXPECT_EQ(
        stageCopy(files, directory(), "MISSING", directory(), "NEW", none, linked).hostError(),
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
    HostPath entry;
    auto other = holdOf(files, copy, entry);
    ASSERT_TRUE(other);
    removeTemporaries(*other, entry.c_str());
    HostPath staged;
    bool linked = false;
    const Status kept =
        stageCopy(files, directory(), "SETUP.TW", *other, entry.c_str(), staged, linked);
    const Status moved = kept ? other->moveFile(staged.c_str(), entry.c_str()) : kept;
    other.reset();
    const std::string bytes = readHostFile(copy);
    const DWORD attributes = attributesOf(copy);
    std::vector<std::string> left;
    for (const std::string& found : namesIn(otherVolume)) {
        if (found.rfind(name, 0) != 0) continue;
        left.push_back(found);
        SetFileAttributesA((otherVolume + "\\" + found).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA((otherVolume + "\\" + found).c_str());
    }
    EXPECT_TRUE(kept.ok()) << kept.hostError();
    EXPECT_TRUE(moved.ok()) << moved.hostError();
    EXPECT_TRUE(bytes == old) << "the backup is whole";
    EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(left, std::vector<std::string>{name})
        << "no temporary is left, the stale one neither";
}

// Names of what runs killed before their move left beside SETUP.TW and
// SETUP.BAK, and of what only looks like it.
TEST_F(WindowsHostTest, OnlyStaleTemporariesAreRemoved) {
    const std::vector<std::string> stale = {"SETUP.TW.twtune-a1B2c3", "SETUP.TW.twtune-READON",
                                            "SETUP.TW.twtune-bak-x9Y8z7"};
    std::vector<std::string> kept = {"SETUP.TW",
                                     "SETUP.TW.twtune-a1B2c",
                                     "SETUP.TW.twtune-a1B2c3d",
                                     "SETUP.TW.twtune-a1_2c3",
                                     "SETUP.TW.twtune-",
                                     "SETUP.BAK.twtune-x9Y8z7",
                                     "OTHER.TW.twtune-a1B2c3"};
    for (const auto& group : {stale, kept}) {
        for (const std::string& name : group) writeHostText(dir.file(name), "x");
    }
    ASSERT_TRUE(SetFileAttributesA(dir.file(stale[1]).c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CreateDirectoryA(dir.file("SETUP.TW.twtune-Dir123").c_str(), nullptr));
    kept.push_back("SETUP.TW.twtune-Dir123");
    std::sort(kept.begin(), kept.end());
    removeTemporaries(directory(), "SETUP.TW");
    EXPECT_EQ(namesIn(dir.path()), kept);
}

TEST_F(WindowsHostTest, ANewFileTakesTheOldAttributesAndLetsNoOneIn) {
    const std::string path = dir.file("SETUP.TW");
    writeHostText(path, "old");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), kHiddenReadOnly));
    const File old = open("SETUP.TW");
    ASSERT_TRUE(old);
    PendingFile pending;
    ASSERT_TRUE(startFile(files, directory(), "SETUP.TW", TemporaryKind::NewFile, pending).ok());
    const std::string temporary = dir.file(std::string(pending.temporary.view()));
    ASSERT_EQ(pending.temporary.view().rfind("SETUP.TW.twtune-", 0), 0u) << temporary;
    EXPECT_FALSE(otherCanOpen(temporary, GENERIC_READ)) << "a new file lets no one in";
    EXPECT_TRUE(writeToFile(pending, "new", 3).ok());
    ASSERT_TRUE(finishFile(pending, &old).ok()) << "the attributes once it is written";
    EXPECT_TRUE(pending.kept.owner && pending.kept.group);
    ASSERT_TRUE(placeFile(pending).ok()) << "and replaces a read-only one, held open or not";
    EXPECT_TRUE(directory().sync().ok());
    EXPECT_EQ(readHostFile(path), "new");
    EXPECT_EQ(attributesOf(path) & kHiddenReadOnly, kHiddenReadOnly);
    EXPECT_EQ(namesIn(dir.path()).size(), 1u);
}

TEST_F(WindowsHostTest, AnAbandonedOrRefusedNewFileLeavesTheOldFileAlone) {
    const std::string path = dir.file("SETUP.TW");
    writeHostText(path, "old");
    PendingFile pending;
    ASSERT_TRUE(startFile(files, directory(), "SETUP.TW", TemporaryKind::NewFile, pending).ok());
    abandon(pending);

    // Windows does not replace a file that someone keeps open.
    const HANDLE reader = openAsOther(path, GENERIC_READ, kShareReadWrite);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(saveAs(files, directory(), "SETUP.TW", "new").ok());
    CloseHandle(reader);

    EXPECT_EQ(readHostFile(path), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"SETUP.TW"});
}

// The new file takes the old one's place with what protects it: its
// attributes, its access list and, where the volume has them, its named
// streams.
class ReplacementTest : public WindowsHostTest {
  protected:
    void SetUp() override {
        WindowsHostTest::SetUp();
        writeHostText(dir.file("SETUP.TW"), "old");
    }
    void replace() {
        ASSERT_TRUE(saveAs(files, directory(), "SETUP.TW", "new").ok());
        EXPECT_EQ(readHostFile(dir.file("SETUP.TW")), "new");
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"SETUP.TW"});
    }

    const std::wstring path = std::filesystem::path(dir.file("SETUP.TW")).wstring();
};

// Either way of replacing, whichever the system runs.
TEST_F(ReplacementTest, KeepsTheAttributes) {
    for (const Replacement way : {Replacement::ReplaceFile, Replacement::Move}) {
        SCOPED_TRACE(way == Replacement::Move ? "a move" : "ReplaceFileW");
        files.useReplacement(way);
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), kHiddenSystem | FILE_ATTRIBUTE_READONLY));
        replace();
        EXPECT_EQ(attributesOf(dir.file("SETUP.TW")) & (kHiddenSystem | FILE_ATTRIBUTE_READONLY),
                  kHiddenSystem | FILE_ATTRIBUTE_READONLY);
    }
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
// each "other run" below is a thread with a lock of its own, which locks the
// file as a run does: opened from the directory it holds.
LockAttempt lockInOtherRun(const std::string& path) {
    LockAttempt result = LockAttempt::NoFile;
    std::thread other([&] {
        WindowsFileSystem files;
        HostPath name;
        const auto directory = holdOf(files, path, name);
        EntryFacts facts;
        File file = directory ? directory->openExisting(name.c_str(), facts) : File{};
        WindowsUpdateLock lock;
        result = lock.tryLock(file, facts.identity);
    });
    other.join();
    return result;
}

TEST_F(WindowsHostTest, UpdateLockMakesRunsTakeTurns) {
    const std::string path = dir.file("SETUP.TW");
    writeHostText(path, "old");
    writeHostText(dir.file("OTHER.TW"), "other");
    ASSERT_TRUE(CreateHardLinkA(dir.file("LINK.TW").c_str(), path.c_str(), nullptr));
    EntryFacts facts;
    File file = directory().openExisting("SETUP.TW", facts);
    ASSERT_TRUE(file);
    {
        WindowsUpdateLock holder;
        ASSERT_EQ(holder.tryLock(file, facts.identity), LockAttempt::Locked);
        EXPECT_EQ(holder.tryLock(file, facts.identity), LockAttempt::Locked) << "held already";
        EXPECT_EQ(lockInOtherRun(path), LockAttempt::Busy);
        // The lock is the name's, however it is spelled; a further name of
        // the file is a name of its own, which a save parts from the file.
        std::string upper = path;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(lockInOtherRun(upper), LockAttempt::Busy);
        EXPECT_EQ(lockInOtherRun(dir.file("setup.tw")), LockAttempt::Busy);
        EXPECT_EQ(lockInOtherRun(dir.file("LINK.TW")), LockAttempt::Locked);
        EXPECT_EQ(lockInOtherRun(dir.file("OTHER.TW")), LockAttempt::Locked);

        // A file put in the locked one's place keeps its name, and the lock.
        holder.release(facts.identity);
        EXPECT_EQ(lockInOtherRun(path), LockAttempt::Busy) << "kept for the new file";
        ASSERT_EQ(holder.tryLock(file, facts.identity), LockAttempt::Locked);
    }
    EXPECT_EQ(lockInOtherRun(path), LockAttempt::Locked) << "let go when the holder ends";
}

// The run that waits holds its setup file open meanwhile, which keeps the
// run that holds the lock from nothing: its new file takes the old one's
// place, and the waiting run then locks and reads that one.
TEST_F(WindowsHostTest, UpdateLockMovesToTheFileThatReplacedTheLockedOne) {
    writeHostText(dir.file("SETUP.TW"), "old");
    HANDLE holding = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        WindowsFileSystem holderFiles;
        HostPath name;
        const auto held = holdOf(holderFiles, dir.file("SETUP.TW"), name);
        ASSERT_TRUE(held);
        EntryFacts facts;
        File file = held->openExisting(name.c_str(), facts);
        WindowsUpdateLock first;
        EXPECT_EQ(first.tryLock(file, facts.identity), LockAttempt::Locked);
        SetEvent(holding);
        Sleep(300);
        EXPECT_TRUE(saveAs(holderFiles, *held, name.c_str(), "new").ok());
    });
    WaitForSingleObject(holding, INFINITE);
    // Waits for the holder, then finds a new file in place of the old one.
    HeldSetup held;
    holdSetupFile(files, "SETUP.TW", host("SETUP.TW"), held);
    const FileIdentity old = held.facts.identity;
    WindowsUpdateLock lock;
    EXPECT_EQ(lockWithin(lock, held, 10000), LockResult::Locked);
    holder.join();
    CloseHandle(holding);
    EXPECT_NE(held.facts.identity, old);
    EXPECT_EQ(held.facts.identity, identityOf("SETUP.TW"));
    char bytes[8];
    const IoResult got = held.file.read(bytes, sizeof bytes);
    EXPECT_EQ(std::string(bytes, got.count), "new");
    EXPECT_EQ(lockInOtherRun(dir.file("SETUP.TW")), LockAttempt::Busy)
        << "the new file is the one locked";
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
        EXPECT_TRUE(got.ok) << got.failure.hostError();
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
        EXPECT_EQ(screenRows(host.terminal), 24) << "not a console";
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
    // CR LF is one line end, as DOS's text mode read it; either alone is one.
    const HANDLE read = pipeHolding("x\r\n\n\r\r\n\x03");
    ASSERT_NE(read, nullptr);
    {
        RedirectedStdHandle in(STD_INPUT_HANDLE, read);
        WindowsTerminal terminal;
        EXPECT_FALSE(terminal.keyWaiting()) << "type-ahead is a console's alone";
        EXPECT_EQ(terminal.readKey(), 'x');
        for (const char* end : {"CR LF", "LF", "CR", "CR LF"}) {
            EXPECT_EQ(terminal.readKey(), kEnterKey) << end;
        }
        EXPECT_EQ(terminal.readKey(), 3);
        EXPECT_EQ(terminal.readKey(), 0) << "the end of the input declines";
    }
    CloseHandle(read);
}

}  // namespace
}  // namespace tw
