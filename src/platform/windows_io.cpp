#include "platform/windows_io.h"

#include <cstring>

namespace tw {

namespace {

constexpr DWORD kMaxChunk = 1U << 30;

DWORD chunkOf(std::size_t count) {
    return count < kMaxChunk ? static_cast<DWORD>(count) : kMaxChunk;
}

}  // namespace

bool widenPath(const char* path, WidePath& out) {
    const std::size_t length = std::strlen(path);
    if (length == 0 || length > kMaxHostPath) return false;
    const int widened = MultiByteToWideChar(CP_ACP, 0, path, static_cast<int>(length), out,
                                            static_cast<int>(kMaxHostPath));
    if (widened <= 0) return false;
    out[widened] = L'\0';
    return true;
}

bool finalWidePath(const char* path, WidePath& target) {
    WidePath wide;
    if (!widenPath(path, wide)) return false;
    const HANDLE handle = CreateFileW(wide, 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    DWORD length = 0;
    if (handle != INVALID_HANDLE_VALUE) {
        length = GetFinalPathNameByHandleW(handle, target, kMaxHostPath + 1,
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        CloseHandle(handle);
    } else {
        length = GetFullPathNameW(wide, kMaxHostPath + 1, target, nullptr);
    }
    return length > 0 && length <= kMaxHostPath;
}

IoResult readFully(HANDLE handle, void* buffer, std::size_t count) {
    auto* bytes = static_cast<char*>(buffer);
    IoResult result{true, 0};
    while (result.count < count) {
        DWORD got = 0;
        if (!ReadFile(handle, bytes + result.count, chunkOf(count - result.count), &got, nullptr)) {
            // A pipe whose writer has gone has merely ended.
            result.ok = GetLastError() == ERROR_BROKEN_PIPE;
            break;
        }
        if (got == 0) break;
        result.count += got;
    }
    return result;
}

IoResult writeFully(HANDLE handle, const void* buffer, std::size_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    IoResult result{true, 0};
    while (result.count < count) {
        DWORD put = 0;
        if (!WriteFile(handle, bytes + result.count, chunkOf(count - result.count), &put,
                       nullptr) ||
            put == 0) {
            result.ok = false;
            break;
        }
        result.count += put;
    }
    return result;
}

HANDLE openRegularFile(const wchar_t* path) {
    const HANDLE handle = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE || isRegularDiskFile(handle)) return handle;
    CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
}

bool isRegularDiskFile(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information;
    return GetFileType(handle) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(handle, &information) &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool identityOf(HANDLE handle, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) return false;
    identity.volume = information.dwVolumeSerialNumber;
    identity.index = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    identity.names = information.nNumberOfLinks;
    return true;
}

bool identityOf(const wchar_t* path, FileIdentity& identity) {
    // No access asked and every sharing granted: this look disturbs no one,
    // and directories open too.
    const HANDLE handle = CreateFileW(path, 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = identityOf(handle, identity);
    CloseHandle(handle);
    return known;
}

}  // namespace tw
