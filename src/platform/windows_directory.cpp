// Names in directories: further names, moves, removals and listings.
#include <cwchar>
#include <string_view>
#include <utility>

#include "platform/windows_host.h"
#include "platform/windows_io.h"

namespace tw {

namespace {

constexpr ULONGLONG kMoveRetryMilliseconds = 2000;
constexpr DWORD kMovePauseMilliseconds = 10;
constexpr DWORD kReadOnly = FILE_ATTRIBUTE_READONLY;

// Wine's ReplaceFileW is no replacement in one step: it deletes the old file
// before it moves the new one in, leaves a file "rf*.tmp" behind when the old
// one is open, and keeps nothing of it.  There the move stays a plain one.
bool underWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Puts `from` in place of `to` in one step.  ReplaceFileW gives the new file
// what protects the old one (its security descriptor, named streams, creation
// time and short name), and keeps the attributes that the new file was made
// with.  A plain move is made where nothing is there to keep, and where the
// new file has further names, which would be changed too.  ReplaceFileW is not
// written through: the new entry is flushed through the file, its failure kept
// in `flushed`.
bool replaceOnce(const wchar_t* from, const wchar_t* to, Status& flushed) {
    BY_HANDLE_FILE_INFORMATION replacement;
    if (underWine() || GetFileAttributesW(to) == INVALID_FILE_ATTRIBUTES ||
        !informationOf(from, replacement) || replacement.nNumberOfLinks != 1) {
        return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }
    const DWORD attributes = replacement.dwFileAttributes;
    SetFileAttributesW(from, settable(attributes & ~kReadOnly));
    if (!ReplaceFileW(to, from, nullptr, 0, nullptr, nullptr)) {
        const DWORD error = GetLastError();
        SetFileAttributesW(from, settable(attributes));
        SetLastError(error);
        return false;
    }
    const HANDLE file =
        CreateFileW(to, GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    flushed = statusOf(file != INVALID_HANDLE_VALUE && FlushFileBuffers(file));
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    SetFileAttributesW(to, settable(attributes));
    return true;
}

// Replaces an existing file.  Windows does not replace a file that anyone has
// open, even for a moment (another run looking at it, a virus scanner), so a
// refused replacement is tried again for a while.  Where ReplaceFileW could
// remove the old file but not move the new one in, the next try moves it.
bool moveOver(const wchar_t* from, const wchar_t* to, Status& flushed) {
    const ULONGLONG deadline = GetTickCount64() + kMoveRetryMilliseconds;
    for (;;) {
        if (replaceOnce(from, to, flushed)) return true;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION &&
             error != ERROR_UNABLE_TO_REMOVE_REPLACED &&
             error != ERROR_UNABLE_TO_MOVE_REPLACEMENT) ||
            GetTickCount64() >= deadline) {
            SetLastError(error);
            return false;
        }
        Sleep(kMovePauseMilliseconds);
    }
}

// Lifts the read-only attribute of `path` for a step that it would refuse,
// and puts it back should the step fail.
template <typename Step>
Status withoutReadOnly(const wchar_t* path, Step step) {
    const DWORD attributes = GetFileAttributesW(path);
    const bool lifted = attributes != INVALID_FILE_ATTRIBUTES && (attributes & kReadOnly) != 0 &&
                        SetFileAttributesW(path, settable(attributes & ~kReadOnly));
    if (step()) return Status{};
    const Status failure = lastFailure();
    if (lifted) SetFileAttributesW(path, settable(attributes));
    return failure;
}

}  // namespace

Status WindowsFileSystem::syncDirectory(const HostPath& path) {
    // Windows gives programs no flush of a directory's entries.  Moves are
    // made with MOVEFILE_WRITE_THROUGH, which returns only once they are on
    // disk; a replacement was flushed through its file, and a failure of that
    // flush is told here.
    (void)path;
    return std::exchange(unflushed_, Status{});
}

LinkResult WindowsFileSystem::linkFile(const HostPath& from, const HostPath& to, Status& status) {
    // A further name of a file that another program holds open (the mailer
    // its setup file) can be neither moved nor removed on Windows, so a
    // backup made under a temporary name could not take its place.  Backups
    // are flushed copies here.  What a link would refuse is refused still.
    WidePath source;
    WidePath link;
    if (!widenHost(from, source) || !widenHost(to, link)) {
        status = lastFailure();
        return LinkResult::Failed;
    }
    const DWORD attributes = GetFileAttributesW(source);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        status = lastFailure();
        return LinkResult::Failed;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        GetFileAttributesW(link) != INVALID_FILE_ATTRIBUTES) {
        status =
            Status::failure((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ERROR_ACCESS_DENIED
                                                                         : ERROR_ALREADY_EXISTS);
        return LinkResult::Failed;
    }
    status = Status{};
    return LinkResult::NotPossible;
}

Status WindowsFileSystem::moveFile(const HostPath& from, const HostPath& to, bool replace) {
    WidePath source;
    WidePath target;
    if (!widenHost(from, source) || !widenHost(to, target)) return lastFailure();
    // Without MOVEFILE_REPLACE_EXISTING an existing target is left alone.
    if (!replace) return statusOf(MoveFileExW(source, target, MOVEFILE_WRITE_THROUGH));
    // A read-only file cannot be replaced.
    return withoutReadOnly(target, [&] { return moveOver(source, target, unflushed_); });
}

Status WindowsFileSystem::removeFile(const HostPath& path) {
    WidePath wide;
    if (!widenHost(path, wide)) return lastFailure();
    return withoutReadOnly(wide, [&] { return DeleteFileW(wide) != 0; });
}

Status WindowsFileSystem::listFiles(const HostPath& prefix, NameVisitor visit, void* context) {
    WidePath pattern;
    if (!widenHost(prefix, pattern)) return lastFailure();
    const std::wstring_view written(pattern);
    const std::size_t length = written.size();
    if (length + 1 > HostPath::kMaxLength) return Status::failure(ERROR_FILENAME_EXCED_RANGE);
    // The directory ends with the last separator; without one, npos + 1 is 0.
    const std::size_t directoryLength = written.find_last_of(L"\\/:") + 1;
    // The pattern finds more than the names that start so: "NAME.*" finds
    // "NAME" too, and short names are matched as well.
    const std::wstring_view namePrefix = written.substr(directoryLength);
    pattern[length] = L'*';
    pattern[length + 1] = L'\0';
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND ? Status{} : lastFailure();
    }
    do {
        const DWORD kind = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        const std::wstring_view name(entry.cFileName);
        if ((entry.dwFileAttributes & kind) != 0 || !name.starts_with(namePrefix) ||
            directoryLength + name.size() > HostPath::kMaxLength) {
            continue;
        }
        WidePath found;
        std::wmemcpy(found, pattern, directoryLength);
        std::wmemcpy(found + directoryLength, name.data(), name.size() + 1);
        HostPath host;
        if (narrowHost(found, host)) visit(context, host);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return Status{};
}

std::uint64_t WindowsFileSystem::uniqueNumber() {
    static std::uint64_t calls = 0;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<std::uint64_t>(now.QuadPart) ^
           (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40) ^ (++calls * 7919);
}

}  // namespace tw
