#include "platform/windows_io.h"

namespace tw {

namespace {

constexpr int kWideRoom = static_cast<int>(HostPath::kMaxLength + 1);

// Whether an open handle is a regular file on disk: not a directory, a pipe
// or a device such as NUL or CON.
bool describeRegular(HANDLE handle, BY_HANDLE_FILE_INFORMATION& information) {
    return GetFileType(handle) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(handle, &information) &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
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

bool finalWidePath(const wchar_t* path, WidePath& target) {
    const HANDLE handle = CreateFileW(path, 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    DWORD length = 0;
    if (handle != INVALID_HANDLE_VALUE) {
        length = GetFinalPathNameByHandleW(handle, target, kWideRoom,
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        CloseHandle(handle);
    } else {
        length = GetFullPathNameW(path, kWideRoom, target, nullptr);
    }
    if (length >= static_cast<DWORD>(kWideRoom)) SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return length > 0 && length < static_cast<DWORD>(kWideRoom);
}

HANDLE openRegularFile(const wchar_t* path, DWORD access, DWORD sharing) {
    const HANDLE handle =
        CreateFileW(path, access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION information;
    if (handle == INVALID_HANDLE_VALUE || describeRegular(handle, information)) return handle;
    CloseHandle(handle);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
}

bool informationOf(const wchar_t* path, BY_HANDLE_FILE_INFORMATION& information, bool regularOnly) {
    // No access asked and every sharing granted: this look disturbs no one,
    // and directories open too.
    const HANDLE handle = CreateFileW(path, 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = regularOnly ? describeRegular(handle, information)
                                   : GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    return known;
}

}  // namespace tw
