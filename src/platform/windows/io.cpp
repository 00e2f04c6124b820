#include "platform/windows/io.h"

#include "platform/windows/names.h"

namespace tw {

namespace {

constexpr int kWideRoom = static_cast<int>(HostPath::kMaxLength + 1);

// Whether an open handle is a regular file on disk: not a directory, a pipe
// or a device such as NUL or CON.
bool isRegular(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information;
    return GetFileType(handle) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(handle, &information) &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool sameFile(HANDLE one, HANDLE other) {
    BY_HANDLE_FILE_INFORMATION first;
    BY_HANDLE_FILE_INFORMATION second;
    return GetFileInformationByHandle(one, &first) && GetFileInformationByHandle(other, &second) &&
           identityFrom(first) == identityFrom(second);
}

}  // namespace

bool widen(const char* text, WidePath& wide) {
    // The NUL comes along; an empty text widens to that alone and names nothing.
    const int widened =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, kWideRoom);
    if (widened == 1) SetLastError(ERROR_PATH_NOT_FOUND);
    return widened > 1;
}

bool narrowHost(const wchar_t* wide, HostPath& host) {
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, host.buffer(), kWideRoom, nullptr, nullptr) > 0)
        return true;
    host.buffer()[0] = '\0';
    return false;
}

HANDLE openShared(const wchar_t* path, DWORD access, DWORD sharing, DWORD flags) {
    const ULONGLONG deadline = GetTickCount64() + kBusyRetryMilliseconds;
    for (;;) {
        const HANDLE handle =
            CreateFileW(path, access, sharing, nullptr, OPEN_EXISTING, flags, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return handle;
        const DWORD error = GetLastError();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) ||
            GetTickCount64() >= deadline) {
            SetLastError(error);
            return handle;
        }
        Sleep(kBusyPauseMilliseconds);
    }
}

bool finalWidePath(const wchar_t* path, WidePath& target) {
    const HANDLE handle = openShared(path, 0, kShareAll, FILE_FLAG_BACKUP_SEMANTICS);
    DWORD length = 0;
    if (handle != INVALID_HANDLE_VALUE) {
        length = GetFinalPathNameByHandleW(handle, target, kWideRoom,
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        CloseHandle(handle);
    } else {
        length = GetFullPathNameW(path, kWideRoom, target, nullptr);
    }
    if (length >= static_cast<DWORD>(kWideRoom)) SetLastError(ERROR_FILENAME_EXCED_RANGE);
    if (length == 0 || length >= static_cast<DWORD>(kWideRoom)) return false;
    // Shown in messages: without the "\\?\" prefix where it is not needed.
    const std::wstring plain = plainFormOf(std::wstring_view(target, length));
    plain.copy(target, plain.size());
    target[plain.size()] = L'\0';
    return true;
}

DWORD notRegularError(HANDLE handle) {
    return GetFileType(handle) == FILE_TYPE_DISK ? ERROR_ACCESS_DENIED : kErrorNotAFile;
}

HANDLE openRegularFile(const wchar_t* path, DWORD access, DWORD sharing) {
    const HANDLE handle = openShared(path, access, sharing, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE || isRegular(handle)) return handle;
    const DWORD error = notRegularError(handle);
    CloseHandle(handle);
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

HANDLE openEntry(const wchar_t* path, DWORD access) {
    // Backup semantics let a directory open, to be told as one.
    const HANDLE entry = openShared(path, access, kShareAll,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (entry == INVALID_HANDLE_VALUE || access == 0 ||
        !GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag) ||
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
        IsReparseTagNameSurrogate(tag.ReparseTag)) {
        return entry;
    }
    // Opened that way, a deduplicated file has no data: it is opened again
    // through its driver, and must be the same file.
    const HANDLE file = openShared(path, access, kShareAll, FILE_FLAG_BACKUP_SEMANTICS);
    const bool same = file != INVALID_HANDLE_VALUE && sameFile(entry, file);
    CloseHandle(entry);
    if (same) return file;
    if (file == INVALID_HANDLE_VALUE) return file;
    CloseHandle(file);
    SetLastError(ERROR_FILE_INVALID);
    return INVALID_HANDLE_VALUE;
}

EntryFacts factsOf(HANDLE handle) {
    EntryFacts facts;
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        facts.kind = FileKind::Other;
        return facts;
    }
    facts.kind = FileKind::Unknown;
    if (!GetFileInformationByHandle(handle, &information)) return facts;
    const DWORD attributes = information.dwFileAttributes;
    // A reparse point that stands for another name is a link; any other (a
    // compressed or deduplicated file) is a file as any.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
            return facts;
        }
        facts.link = IsReparseTagNameSurrogate(tag.ReparseTag);
    }
    const bool regular = !facts.link && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    facts.kind = regular ? FileKind::Regular : FileKind::Other;
    facts.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    facts.names = information.nNumberOfLinks;
    facts.size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    facts.identity = identityFrom(information);
    // Ticks of 100 ns since 1601, the Windows epoch, 11,644,473,600 seconds
    // before 1970.
    const std::uint64_t ticks = (std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
                                information.ftLastWriteTime.dwLowDateTime;
    facts.modified = static_cast<std::int64_t>(ticks / 10000000) - 11644473600LL;
    return facts;
}

bool informationOf(const wchar_t* path, BY_HANDLE_FILE_INFORMATION& information) {
    // No access asked and every sharing granted: this look disturbs no one,
    // and directories open too.
    const HANDLE handle = openShared(path, 0, kShareAll, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    return known;
}

CallHandle::CallHandle(const WindowsFile& file) : handle_(file.handle) {
    if (!file.reopened()) return;
    handle_ = openEntry(file.path.c_str(), GENERIC_READ);
    opened_ = handle_ != INVALID_HANDLE_VALUE;
    if (!opened_) return;
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(handle_, &information) &&
        identityFrom(information) == file.identity) {
        return;
    }
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    opened_ = false;
    SetLastError(ERROR_FILE_INVALID);
}

CallHandle::~CallHandle() {
    if (opened_) CloseHandle(handle_);
}

}  // namespace tw
