// A directory held open, every call made on its final path: what a name is,
// opening and creating files, further names, moves, removals and listings.
#include "platform/windows/directory.h"

#include <cwchar>
#include <string_view>
#include <utility>

#include "platform/windows/host.h"
#include "platform/windows/names.h"

namespace tw {

namespace {

constexpr DWORD kReadOnly = FILE_ATTRIBUTE_READONLY;
// Puts `from` in place of `to` in one step, the way `way` says.
// ReplaceFileW gives the new file what protects the old one (its security
// descriptor, named streams, creation time and short name), and keeps the
// attributes that the new file was made with.  A plain move is made where
// nothing is there to keep, and where the new file has further names, which
// would be changed too.  ReplaceFileW is not written through: the new entry is
// flushed through the file, its failure kept in `flushed`.
bool replaceOnce(const wchar_t* from, const wchar_t* to, Replacement way, Status& flushed) {
    BY_HANDLE_FILE_INFORMATION replacement;
    if (way == Replacement::Move || GetFileAttributesW(to) == INVALID_FILE_ATTRIBUTES ||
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
bool moveOver(const wchar_t* from, const wchar_t* to, Replacement way, Status& flushed) {
    const ULONGLONG deadline = GetTickCount64() + kBusyRetryMilliseconds;
    for (;;) {
        if (replaceOnce(from, to, way, flushed)) return true;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION &&
             error != ERROR_UNABLE_TO_REMOVE_REPLACED &&
             error != ERROR_UNABLE_TO_MOVE_REPLACEMENT) ||
            GetTickCount64() >= deadline) {
            SetLastError(error);
            return false;
        }
        Sleep(kBusyPauseMilliseconds);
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

WindowsDirectory::WindowsDirectory(WindowsFileSystem& files, HANDLE handle, const wchar_t* path)
    : files_(files), handle_(handle), path_(path), dosPath_(dosFormOf(path)) {}

WindowsDirectory::~WindowsDirectory() {
    CloseHandle(handle_);
}

bool WindowsDirectory::entryPath(const char* name, WidePath& path) const {
    WidePath wide;
    if (!widen(name, wide)) return false;
    std::wstring_view entry(wide);
    // One component: a separator would lead out of the directory held.
    if (entry.find_first_of(L"\\/") != std::wstring_view::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    const bool dosForm = !dosPath_.empty() && dosPath_.size() + 1 + entry.size() < MAX_PATH;
    if (!dosForm) {
        // Taken as written after the prefix: the name is resolved here as
        // Windows would resolve it, unless nothing would be left of it.
        const std::size_t end = entry.find_last_not_of(L". ");
        if (end != std::wstring_view::npos) entry = entry.substr(0, end + 1);
    }
    const std::wstring& directory = dosForm ? dosPath_ : path_;
    const bool separated = directory.ends_with(L'\\');
    const std::size_t length = directory.size() + (separated ? 0 : 1) + entry.size();
    if (length > HostPath::kMaxLength) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    wchar_t* out = std::wmemcpy(path, directory.data(), directory.size()) + directory.size();
    if (!separated) *out++ = L'\\';
    std::wmemcpy(out, entry.data(), entry.size());
    out[entry.size()] = L'\0';
    return true;
}

EntryFacts WindowsDirectory::entryFacts(const char* name) {
    WidePath path;
    if (!entryPath(name, path)) return EntryFacts{};
    const HANDLE handle = openEntry(path, 0);
    if (handle == INVALID_HANDLE_VALUE) {
        // Nothing is there where the name is not found or is none that
        // Windows takes ("A<B"); what cannot be looked at is not simply
        // missing.
        const DWORD error = GetLastError();
        EntryFacts facts;
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
            error != ERROR_INVALID_NAME) {
            facts.kind = FileKind::Unknown;
        }
        return facts;
    }
    const EntryFacts facts = factsOf(handle);
    CloseHandle(handle);
    return facts;
}

File WindowsDirectory::openExisting(const char* name, EntryFacts& facts) {
    WidePath path;
    if (!entryPath(name, path)) return File(lastFailure());
    const HANDLE handle = openEntry(path, GENERIC_READ);
    if (handle == INVALID_HANDLE_VALUE) return File(lastFailure());
    const EntryFacts found = factsOf(handle);
    const bool regular = found.kind == FileKind::Regular;
    // A link or a directory, as Windows refuses to read one; a device as one.
    const DWORD refusal = regular ? ERROR_SUCCESS : notRegularError(handle);
    const std::uint64_t lockKey = regular ? lockKeyOf(handle, path) : 0;
    CloseHandle(handle);
    if (!regular) return File(windowsFailure(refusal));
    facts = found;
    return files_.reopenedFile(path, found.identity, lockKey);
}

File WindowsDirectory::createNew(const char* name) {
    WidePath path;
    if (!entryPath(name, path)) return File(lastFailure());
    // No one else may read or write the file while it is being written; its
    // security descriptor is given by giveAttributes.
    return files_.fileOf(CreateFileW(path, GENERIC_WRITE | WRITE_DAC, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
}

Status WindowsDirectory::mayWrite(const char* name) {
    WidePath path;
    if (!entryPath(name, path)) return lastFailure();
    // As Windows will judge the writes: by the read-only attribute, which
    // binds administrators too, and by the access list.  Another program's
    // sharing is no answer to that.
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastFailure();
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return windowsFailure(ERROR_ACCESS_DENIED);
    const HANDLE file =
        CreateFileW(path, FILE_WRITE_DATA, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_SHARING_VIOLATION) {
        return lastFailure();
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return Status{};
}

LinkResult WindowsDirectory::linkFile(const char* from, Directory& target, const char* to,
                                      Status& status) {
    // A further name of a file that another program holds open (the mailer
    // its setup file) can be neither moved nor removed on Windows, so a
    // backup made under a temporary name could not take its place.  Backups
    // are flushed copies here.  What a link would refuse is refused still.
    WidePath source;
    WidePath link;
    if (!entryPath(from, source) || !static_cast<WindowsDirectory&>(target).entryPath(to, link)) {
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
            windowsFailure((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ERROR_ACCESS_DENIED
                                                                        : ERROR_ALREADY_EXISTS);
        return LinkResult::Failed;
    }
    status = Status{};
    return LinkResult::NotPossible;
}

Status WindowsDirectory::moveFile(const char* from, const char* to) {
    WidePath source;
    WidePath target;
    if (!entryPath(from, source) || !entryPath(to, target)) return lastFailure();
    // Never over a directory.  Windows refuses that as access denied, which
    // would otherwise be waited out as a file someone has open.
    const DWORD attributes = GetFileAttributesW(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return windowsFailure(ERROR_ACCESS_DENIED);
    }
    // A read-only file cannot be replaced.
    return withoutReadOnly(
        target, [&] { return moveOver(source, target, files_.replacement(), unflushed_); });
}

Status WindowsDirectory::removeFile(const char* name) {
    WidePath path;
    if (!entryPath(name, path)) return lastFailure();
    return withoutReadOnly(path, [&] { return DeleteFileW(path) != 0; });
}

Status WindowsDirectory::listNames(EntryNameVisitor visit, void* context) {
    WidePath pattern;
    if (!entryPath("*", pattern)) return lastFailure();
    WIN32_FIND_DATAW entry;
    const HANDLE search =
        FindFirstFileExW(pattern, FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        // A root directory may have no entries at all, not even "." and "..".
        return GetLastError() == ERROR_FILE_NOT_FOUND ? Status{} : lastFailure();
    }
    do {
        HostPath name;
        if (narrowHost(entry.cFileName, name)) visit(context, name.c_str());
    } while (FindNextFileW(search, &entry));
    const DWORD error = GetLastError();
    FindClose(search);
    return error == ERROR_NO_MORE_FILES ? Status{} : windowsFailure(error);
}

Status WindowsDirectory::sync() {
    // Windows gives programs no flush of a directory's entries.  Moves are
    // made with MOVEFILE_WRITE_THROUGH, which returns only once they are on
    // disk; a replacement was flushed through its file, and a failure of that
    // flush is told here.
    return std::exchange(unflushed_, Status{});
}

}  // namespace tw
