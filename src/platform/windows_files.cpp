// Names and open files: what a name leads to, opening, reading and writing.
#include <limits>

#include "platform/windows_host.h"
#include "platform/windows_io.h"

namespace tw {

namespace {

File opened(FileSystem& files, HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? File(lastFailure()) : File(files, valueOf(handle));
}

}  // namespace

Status WindowsFileSystem::hostPathOf(const char* dosPath, HostPath& host) {
    WidePath wide;
    return widenDos(dosPath, wide) && narrowHost(wide, host) ? Status{} : lastFailure();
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

bool WindowsFileSystem::sameFile(const HostPath& first, const HostPath& second) {
    WidePath firstWide;
    WidePath secondWide;
    BY_HANDLE_FILE_INFORMATION firstFile;
    BY_HANDLE_FILE_INFORMATION secondFile;
    return widenHost(first, firstWide) && widenHost(second, secondWide) &&
           informationOf(firstWide, firstFile) && informationOf(secondWide, secondFile) &&
           identityFrom(firstFile) == identityFrom(secondFile);
}

bool WindowsFileSystem::isFurtherName(const HostPath& path, const HostPath& other) {
    WidePath wide;
    WidePath target;
    WidePath otherWide;
    if (!widenHost(path, wide) || !finalWidePath(wide, target) || !widenHost(other, otherWide))
        return false;
    // `other` is a file of its own, not a symbolic link: no chain of links
    // from `path` passes through it.
    const DWORD attributes = GetFileAttributesW(otherWide);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return false;
    }
    // One file with more than one name, reached through names that differ
    // once normalized (not merely spelled otherwise).
    BY_HANDLE_FILE_INFORMATION file;
    BY_HANDLE_FILE_INFORMATION name;
    WidePath otherName;
    return informationOf(target, file) && informationOf(otherWide, name) &&
           identityFrom(file) == identityFrom(name) && file.nNumberOfLinks >= 2 &&
           finalWidePath(otherWide, otherName) &&
           CompareStringOrdinal(target, -1, otherName, -1, TRUE) != CSTR_EQUAL;
}

File WindowsFileSystem::openExisting(const HostPath& path) {
    WidePath wide;
    if (!widenHost(path, wide)) return File(lastFailure());
    return opened(*this, openRegularFile(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
}

File WindowsFileSystem::createNew(const HostPath& path) {
    WidePath wide;
    if (!widenHost(path, wide)) return File(lastFailure());
    // No one else may read or write the file while it is being written.
    return opened(*this, CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
}

File WindowsFileSystem::openStandardInput() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        return File(Status::failure(ERROR_INVALID_HANDLE));
    }
    return File(*this, valueOf(input), /*owned=*/false);
}

Status WindowsFileSystem::fileLength(std::intptr_t handle, std::uint32_t& length) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handleOf(handle), &size)) return lastFailure();
    if (size.QuadPart < 0 || size.QuadPart > std::numeric_limits<std::uint32_t>::max()) {
        return Status::failure(ERROR_FILE_TOO_LARGE);
    }
    length = static_cast<std::uint32_t>(size.QuadPart);
    return Status{};
}

IoResult WindowsFileSystem::readFile(std::intptr_t handle, void* buffer, std::size_t count) {
    DWORD got = 0;
    if (ReadFile(handleOf(handle), buffer, chunkOf(count), &got, nullptr))
        return IoResult{true, got};
    // A pipe whose writer has closed it has come to its end.
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE) return IoResult{true, 0};
    return IoResult{false, 0, static_cast<int>(error)};
}

IoResult WindowsFileSystem::writeFile(std::intptr_t handle, const void* buffer, std::size_t count) {
    DWORD put = 0;
    if (WriteFile(handleOf(handle), buffer, chunkOf(count), &put, nullptr))
        return IoResult{true, put};
    return IoResult{false, 0, static_cast<int>(GetLastError())};
}

Status WindowsFileSystem::giveAttributes(std::intptr_t handle, const HostPath* like) {
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (like != nullptr) {
        WidePath wide;
        if (!widenHost(*like, wide)) return lastFailure();
        attributes = GetFileAttributesW(wide);
        if (attributes == INVALID_FILE_ATTRIBUTES) return lastFailure();
    }
    // Set through the open handle, which keeps the write access it was opened
    // with even once the file is read-only.
    FILE_BASIC_INFO information{};
    information.FileAttributes = settable(attributes);
    return statusOf(SetFileInformationByHandle(handleOf(handle), FileBasicInfo, &information,
                                               sizeof information));
}

Status WindowsFileSystem::syncFile(std::intptr_t handle) {
    return statusOf(FlushFileBuffers(handleOf(handle)));
}

Status WindowsFileSystem::closeFile(std::intptr_t handle) {
    return statusOf(CloseHandle(handleOf(handle)));
}

}  // namespace tw
