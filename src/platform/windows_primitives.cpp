// The file primitives from which files are saved whole (see
// setup/safe_files.h), on host names: UTF-8 texts of Windows' own wide
// names, so that no name is lost to the ANSI code page.
#include <cstring>
#include <iterator>

#include "platform/windows_io.h"
#include "platform/windows_platform.h"

namespace tw {

namespace {

constexpr ULONGLONG kMoveRetryMilliseconds = 2000;
constexpr DWORD kMovePauseMilliseconds = 10;
constexpr DWORD kReadOnly = FILE_ATTRIBUTE_READONLY;

// The attributes a new file takes over from the file it stands in for.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// SetFileAttributes takes FILE_ATTRIBUTE_NORMAL where no attribute is left.
DWORD settable(DWORD attributes) {
    attributes &= kKeptAttributes;
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

bool narrowHost(const wchar_t* wide, HostPathText& host) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, host,
                                           static_cast<int>(kMaxHostPath + 1), nullptr, nullptr);
    return length > 0;
}

bool widenHost(const char* host, WidePath& wide) {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, host, -1, wide,
                               static_cast<int>(kMaxHostPath + 1)) > 0;
}

// Why a hard link may fail where a copy would still do.
bool linkNotPossible(DWORD error) {
    return error == ERROR_NOT_SAME_DEVICE || error == ERROR_INVALID_FUNCTION ||
           error == ERROR_NOT_SUPPORTED || error == ERROR_TOO_MANY_LINKS;
}

// Moves over an existing file.  Windows does not replace a file that anyone
// has open, even for a moment (another run looking at it, a virus scanner),
// so a refused move is tried again for a while.
bool moveOver(const wchar_t* from, const wchar_t* to) {
    const ULONGLONG deadline = GetTickCount64() + kMoveRetryMilliseconds;
    for (;;) {
        if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
            GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(kMovePauseMilliseconds);
    }
}

// Lifts the read-only attribute of `path` for a step that it would refuse,
// and puts it back should the step fail.
template <typename Step>
bool withoutReadOnly(const wchar_t* path, Step step) {
    const DWORD attributes = GetFileAttributesW(path);
    const bool lifted = attributes != INVALID_FILE_ATTRIBUTES && (attributes & kReadOnly) != 0 &&
                        SetFileAttributesW(path, settable(attributes & ~kReadOnly));
    if (step()) return true;
    if (lifted) SetFileAttributesW(path, settable(attributes));
    return false;
}

}  // namespace

bool WindowsPlatform::hostPath(const char* path, HostPathText& host) {
    WidePath wide;
    return widenPath(path, wide) && narrowHost(wide, host);
}

bool WindowsPlatform::finalPath(const char* path, HostPathText& host) {
    WidePath target;
    return finalWidePath(path, target) && narrowHost(target, host);
}

FileKind WindowsPlatform::kindOf(const char* host) {
    WidePath wide;
    if (!widenHost(host, wide)) return FileKind::Other;
    const DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileKind::Missing
                                                                              : FileKind::Other;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Other : FileKind::Regular;
}

File WindowsPlatform::openExisting(const char* host) {
    WidePath wide;
    if (!widenHost(host, wide)) return File{};
    return fileOf(openRegularFile(wide));
}

File WindowsPlatform::createNew(const char* host) {
    WidePath wide;
    if (!widenHost(host, wide)) return File{};
    // No one else may read or write the file while it is being written.
    const HANDLE handle =
        CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? File{} : fileOf(handle);
}

bool WindowsPlatform::giveAttributes(File file, const char* likeHost) {
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (likeHost != nullptr) {
        WidePath wide;
        if (!widenHost(likeHost, wide)) return false;
        attributes = GetFileAttributesW(wide);
        if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    }
    // Set through the open handle, which keeps the write access it was opened
    // with even once the file is read-only.
    FILE_BASIC_INFO information{};
    information.FileAttributes = settable(attributes);
    return SetFileInformationByHandle(handleOf(file), FileBasicInfo, &information,
                                      sizeof information) != 0;
}

bool WindowsPlatform::syncFile(File file) {
    return file && FlushFileBuffers(handleOf(file));
}

bool WindowsPlatform::syncDirectory(const char* host) {
    // Windows gives programs no flush of a directory's entries.  Moves are
    // made with MOVEFILE_WRITE_THROUGH, which returns only once they are on
    // disk.
    (void)host;
    return true;
}

LinkResult WindowsPlatform::linkFile(const char* from, const char* to) {
    WidePath source;
    WidePath link;
    if (!widenHost(from, source) || !widenHost(to, link)) return LinkResult::Failed;
    if (CreateHardLinkW(link, source, nullptr)) return LinkResult::Linked;
    return linkNotPossible(GetLastError()) ? LinkResult::NotPossible : LinkResult::Failed;
}

bool WindowsPlatform::moveFile(const char* from, const char* to, bool replace) {
    WidePath source;
    WidePath target;
    if (!widenHost(from, source) || !widenHost(to, target)) return false;
    // Without MOVEFILE_REPLACE_EXISTING an existing target is left alone.
    if (!replace) return MoveFileExW(source, target, MOVEFILE_WRITE_THROUGH) != 0;
    // A read-only file cannot be replaced.  (A hard-linked backup of the old
    // file shares its attribute and keeps it lifted.)
    return withoutReadOnly(target, [&] { return moveOver(source, target); });
}

bool WindowsPlatform::removeFile(const char* host) {
    WidePath wide;
    if (!widenHost(host, wide)) return false;
    return withoutReadOnly(wide, [&] { return DeleteFileW(wide) != 0; });
}

bool WindowsPlatform::listFiles(const char* hostPrefix, NameVisitor visit, void* context) {
    WidePath pattern;
    if (!widenHost(hostPrefix, pattern)) return false;
    const std::size_t length = std::wcslen(pattern);
    if (length + 1 > kMaxHostPath) return false;
    std::size_t directoryLength = 0;
    for (std::size_t at = 0; at < length; ++at) {
        if (pattern[at] == L'\\' || pattern[at] == L'/' || pattern[at] == L':') {
            directoryLength = at + 1;
        }
    }
    pattern[length] = L'*';
    pattern[length + 1] = L'\0';
    // The pattern finds more than the names that start so: "NAME.*" finds
    // "NAME" too, and short names are matched as well.
    const wchar_t* namePrefix = pattern + directoryLength;
    const std::size_t namePrefixLength = length - directoryLength;
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const DWORD kind = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        if ((entry.dwFileAttributes & kind) != 0 ||
            std::wcsncmp(entry.cFileName, namePrefix, namePrefixLength) != 0 ||
            directoryLength + std::wcslen(entry.cFileName) > kMaxHostPath) {
            continue;
        }
        WidePath found;
        std::wmemcpy(found, pattern, directoryLength);
        std::wcscpy(found + directoryLength, entry.cFileName);
        HostPathText host;
        if (narrowHost(found, host)) visit(context, host);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return true;
}

std::uint64_t WindowsPlatform::uniqueNumber() {
    static std::uint64_t calls = 0;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<std::uint64_t>(now.QuadPart) ^
           (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40) ^ (++calls * 7919);
}

}  // namespace tw
