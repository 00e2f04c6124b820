// Names and open files: what a name leads to, opening, reading and writing.
#include <cstdio>
#include <cstring>
#include <cwchar>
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
    return widen(dosPath, wide) && narrowHost(wide, host) ? Status{} : lastFailure();
}

void WindowsFileSystem::resolveName(char* dosPath) {
    std::size_t end = std::strlen(dosPath);
    while (end > 0 && (dosPath[end - 1] == '.' || dosPath[end - 1] == ' ')) --end;
    if (end > 0 && std::strchr("\\/:", dosPath[end - 1]) == nullptr) dosPath[end] = '\0';
}

void WindowsFileSystem::describe(const Status& status, char* text, std::size_t room) {
    constexpr DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    wchar_t wide[512];
    const auto error = static_cast<DWORD>(status.hostError());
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
    } else if (room > 0 && status.hostError() > 0) {
        std::snprintf(text, room, "Unknown error %d", status.hostError());
    } else if (room > 0) {
        std::snprintf(text, room, "Operation failed");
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

EntryFacts WindowsFileSystem::entryFacts(const HostPath& path) {
    EntryFacts facts;
    WidePath wide;
    if (!widenHost(path, wide)) return facts;
    // The name itself: a symbolic link or a junction there is opened, not
    // followed.
    const HANDLE handle =
        CreateFileW(wide, 0, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            facts.kind = FileKind::Unknown;
        }
        return facts;
    }
    BY_HANDLE_FILE_INFORMATION information;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    facts.kind = FileKind::Unknown;
    if (GetFileInformationByHandle(handle, &information) &&
        GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
        const DWORD attributes = information.dwFileAttributes;
        facts.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                     IsReparseTagNameSurrogate(tag.ReparseTag);
        const bool regular = GetFileType(handle) == FILE_TYPE_DISK && !facts.link &&
                             (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        facts.kind = regular ? FileKind::Regular : FileKind::Other;
        facts.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
        facts.names = information.nNumberOfLinks;
    }
    CloseHandle(handle);
    return facts;
}

Status WindowsFileSystem::mayWrite(const HostPath& path) {
    WidePath wide;
    if (!widenHost(path, wide)) return lastFailure();
    // As Windows will judge the writes: by the read-only attribute, which
    // binds administrators too, and by the access list.  Another program's
    // sharing is no answer to that.
    const DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastFailure();
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return Status::failure(ERROR_ACCESS_DENIED);
    const HANDLE file =
        CreateFileW(wide, FILE_WRITE_DATA, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_SHARING_VIOLATION) {
        return lastFailure();
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return Status{};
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

bool WindowsFileSystem::sameEntry(const HostPath& first, const HostPath& second) {
    // Names that are one once normalized, not merely spelled otherwise.
    WidePath firstWide;
    WidePath secondWide;
    WidePath firstName;
    WidePath secondName;
    return widenHost(first, firstWide) && widenHost(second, secondWide) &&
           finalWidePath(firstWide, firstName) && finalWidePath(secondWide, secondName) &&
           CompareStringOrdinal(firstName, -1, secondName, -1, TRUE) == CSTR_EQUAL;
}

File WindowsFileSystem::openExisting(const HostPath& path) {
    WidePath wide;
    if (!widenHost(path, wide)) return File(lastFailure());
    return opened(*this, openRegularFile(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
}

File WindowsFileSystem::createNew(const HostPath& path) {
    WidePath wide;
    if (!widenHost(path, wide)) return File(lastFailure());
    // No one else may read or write the file while it is being written; its
    // security descriptor is given by giveAttributes.
    return opened(*this, CreateFileW(wide, GENERIC_WRITE | WRITE_DAC, 0, nullptr, CREATE_NEW,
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
        // The old file's access list, so that the new one lets in no one whom
        // the old one kept out, from the start.
        PACL list = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        DWORD error = GetNamedSecurityInfoW(wide, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                            nullptr, nullptr, &list, nullptr, &descriptor);
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        if (error == ERROR_SUCCESS &&
            GetSecurityDescriptorControl(descriptor, &control, &revision)) {
            const DWORD inherit = (control & SE_DACL_PROTECTED) != 0
                                      ? PROTECTED_DACL_SECURITY_INFORMATION
                                      : UNPROTECTED_DACL_SECURITY_INFORMATION;
            error = SetSecurityInfo(handleOf(handle), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | inherit, nullptr, nullptr, list,
                                    nullptr);
        }
        LocalFree(descriptor);
        if (error != ERROR_SUCCESS) return Status::failure(static_cast<int>(error));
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
