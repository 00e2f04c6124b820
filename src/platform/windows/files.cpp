// Names and open files: what a name leads to, holding a directory, opening,
// reading and writing.
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string_view>

#include "platform/windows/directory.h"
#include "platform/windows/host.h"
#include "platform/windows/io.h"
#include "platform/windows/names.h"

namespace tw {

namespace {

bool underWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

}  // namespace

WindowsFileSystem::WindowsFileSystem()
    : replacement_(underWine() ? Replacement::Move : Replacement::ReplaceFile) {}

Status WindowsFileSystem::hostPathOf(const char* dosPath, HostPath& host) {
    // The name Windows will open, so that the directory held and the name in
    // it are those of the file Windows opens ("SETUP.TW\." is SETUP.TW in
    // the current directory), and shown without a prefix it does not need.
    const std::string_view text = dosPath;
    const std::string resolved(text.substr(0, resolvedLength(text)));
    WidePath wide;
    if (!widen(resolved.c_str(), wide)) return lastFailure();
    return narrowHost(plainFormOf(wide).c_str(), host) ? Status{} : lastFailure();
}

void WindowsFileSystem::resolveName(char* dosPath) {
    dosPath[resolvedLength(dosPath)] = '\0';
}

void describeWindowsError(int hostError, char* text, std::size_t room) {
    if (static_cast<DWORD>(hostError) == kErrorNotAFile) {
        std::snprintf(text, room, "A device, not a file.");
        return;
    }
    constexpr DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    wchar_t wide[512];
    const auto error = static_cast<DWORD>(hostError);
    int length = static_cast<int>(FormatMessageW(kFlags, nullptr, error, 0, wide, 512, nullptr));
    while (length > 0 && std::wcschr(L"\r\n ", wide[length - 1]) != nullptr) --length;
    // Cut to fit where the room is short; a cut text fails to convert whole.
    int put = 0;
    const int limit = static_cast<int>(room) - 1;
    while (length > 0 && limit > 0 &&
           (put = WideCharToMultiByte(CP_UTF8, 0, wide, length, text, limit, nullptr, nullptr)) ==
               0)
        --length;
    if (put > 0) {
        text[put] = '\0';
    } else if (room > 0) {
        std::snprintf(text, room, "Unknown error %d", hostError);
    }
}

Status WindowsFileSystem::finalPath(const HostPath& path, HostPath& target) {
    WidePath wide;
    WidePath resolved;
    return widenHost(path, wide) && finalWidePath(wide, resolved) && narrowHost(resolved, target)
               ? Status{}
               : lastFailure();
}

FileKind WindowsFileSystem::kindOf(const HostPath& path) {
    WidePath wide;
    if (!widenHost(path, wide)) return FileKind::Other;
    // Where Windows shows no attributes, nothing is there to use: no file, or a
    // name it does not take ("A<B"), or a drive that is not ready.
    const DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Other : FileKind::Regular;
}

std::unique_ptr<Directory> WindowsFileSystem::holdDirectory(const HostPath& path, HostPath& name,
                                                            Status& status) {
    const std::string_view text = path.view();
    const std::size_t start = nameStart(text);
    // The directory as written, its separator kept ("C:\", "\"); "." for
    // the current one, and "C:." for the current one of a drive.
    HostPath directory;
    directory.assign(text.substr(0, start));
    if ((start == 0 || text[start - 1] == ':') && start < HostPath::kMaxLength) {
        std::strcat(directory.buffer(), ".");
    }
    WidePath wide;
    WidePath resolved;
    HANDLE handle = INVALID_HANDLE_VALUE;
    BY_HANDLE_FILE_INFORMATION information;
    if (widenHost(directory, wide)) {
        // Traverse access is enough to reach entries by name, and counts as
        // reading for the sharing: without FILE_SHARE_DELETE no one may
        // rename or remove the directory while the run holds it.
        handle = CreateFileW(wide, FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    }
    bool held = handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &information);
    if (held && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        SetLastError(ERROR_DIRECTORY);
        held = false;
    }
    if (held) {
        const DWORD length = GetFinalPathNameByHandleW(handle, resolved, HostPath::kMaxLength + 1,
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length > HostPath::kMaxLength) SetLastError(ERROR_FILENAME_EXCED_RANGE);
        held = length > 0 && length <= HostPath::kMaxLength;
    }
    if (!held) {
        status = lastFailure();
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        return nullptr;
    }
    name.assign(text.substr(start));
    status = Status{};
    return std::make_unique<WindowsDirectory>(*this, handle, resolved);
}

File WindowsFileSystem::openExisting(const HostPath& path) {
    WidePath wide;
    if (!widenHost(path, wide)) return File(lastFailure());
    return fileOf(openRegularFile(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
}

File WindowsFileSystem::openStandardInput() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        return File(windowsFailure(ERROR_INVALID_HANDLE));
    }
    WindowsFile file;
    file.handle = input;
    return File(std::make_unique<WindowsOpenFile>(std::move(file), /*owned=*/false));
}

File WindowsFileSystem::fileOf(void* handle) {
    if (handle == INVALID_HANDLE_VALUE) return File(lastFailure());
    WindowsFile file;
    file.handle = handle;
    return File(std::make_unique<WindowsOpenFile>(std::move(file)));
}

File WindowsFileSystem::reopenedFile(const wchar_t* path, const FileIdentity& identity,
                                     std::uint64_t lockKey) {
    WindowsFile file;
    file.path = path;
    file.identity = identity;
    file.lockKey = lockKey;
    return File(std::make_unique<WindowsOpenFile>(std::move(file)));
}

EntryFacts WindowsOpenFile::facts() {
    const CallHandle call(file_);
    return call ? factsOf(call.get()) : EntryFacts{};
}

IoResult WindowsOpenFile::readSome(void* buffer, std::size_t count) {
    const CallHandle call(file_);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(file_.position);
    DWORD got = 0;
    if (call && (!file_.reopened() || SetFilePointerEx(call.get(), at, nullptr, FILE_BEGIN)) &&
        ReadFile(call.get(), buffer, chunkOf(count), &got, nullptr)) {
        file_.position += got;
        return IoResult{true, got, {}};
    }
    // A pipe whose writer has closed it has come to its end.
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE) return IoResult{true, 0, {}};
    return IoResult{false, 0, windowsFailure(error)};
}

IoResult WindowsOpenFile::writeSome(const void* buffer, std::size_t count) {
    const CallHandle call(file_);
    DWORD put = 0;
    if (call && WriteFile(call.get(), buffer, chunkOf(count), &put, nullptr))
        return IoResult{true, put, {}};
    return IoResult{false, 0, lastFailure()};
}

Status WindowsOpenFile::sync() {
    const CallHandle call(file_);
    return statusOf(call && FlushFileBuffers(call.get()));
}

Status WindowsOpenFile::close() {
    if (closed_) return Status{};
    closed_ = true;
    return file_.reopened() || !owned_ ? Status{} : statusOf(CloseHandle(file_.handle));
}

}  // namespace tw
