// Names, what they lead to, and open files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix_directory.h"
#include "platform/posix_host.h"
#include "platform/posix_io.h"
#include "platform/posix_names.h"

namespace tw {

// Turns DOS paths into host paths and works on the files they name. A typed path is resolved by
// hostPathOf first, and the HostPath it fills is what the lookups and opens take. Opened files
// travel as handles that fdOf turns back into descriptors for reading, writing, syncing and
// closing. Failures are built from errno, mostly right after the call that set it.
Status PosixFileSystem::hostPathOf(const char* dosPath, HostPath& host) {
    if (*dosPath == '\0') return posixFailure(ENOENT);
    return names_.resolve(dosPath, host.buffer()) ? Status{} : posixFailure(ENAMETOOLONG);
}

bool PosixFileSystem::settleSpelling(const char* typed, char* candidates, std::size_t room) {
    return names_.settle(typed, candidates, room);
}

Status PosixFileSystem::finalPath(const HostPath& path, HostPath& target) {
    // followLinks returns only a bool, so an unreadable or overlong link is also reported as
    // ELOOP; a dangling link succeeds.
    return followLinks(path.c_str(), target.buffer()) ? Status{} : posixFailure(ELOOP);
}

FileKind PosixFileSystem::kindOf(const HostPath& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        // ENOTDIR means a parent is not a directory, so nothing can exist there; other errors,
        // such as EACCES, prove nothing.
        return errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::Unknown;
    }
    return S_ISREG(status.st_mode) ? FileKind::Regular : FileKind::Other;
}

std::unique_ptr<Directory> PosixFileSystem::holdDirectory(const HostPath& path, HostPath& name,
                                                          Status& status) {
    NameBuffer directory;
    directoryOf(path.c_str(), directory);
    // "a/b.txt" splits into "a" and "b.txt"; a bare "b.txt" is held through ".".
    if (!name.assign(lastComponent(path.c_str()))) {
        status = posixFailure(ENAMETOOLONG);
        return nullptr;
    }
    const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        status = lastError();
        return nullptr;
    }
    status = Status{};
    return std::make_unique<PosixDirectory>(*this, fd);
}

File PosixFileSystem::openExisting(const HostPath& path) {
    struct stat status;
    const int fd = openRegularFile(path.c_str(), status);
    if (fd < 0) return File(lastError());
    return File(*this, fd);
}

File PosixFileSystem::openStandardInput() {
    return File(*this, STDIN_FILENO, false);
}

EntryFacts PosixFileSystem::fileFacts(std::intptr_t handle) {
    struct stat status;
    if (fstat(fdOf(handle), &status) != 0) return EntryFacts{};
    return factsOfStatus(status);
}

IoResult PosixFileSystem::readFile(std::intptr_t handle, void* buffer, std::size_t count) {
    for (;;) {
        const ssize_t got = read(fdOf(handle), buffer, count);
        // Zero bytes is a success too: end of file.
        if (got >= 0) return IoResult{true, static_cast<std::size_t>(got), {}};
        if (errno != EINTR) return IoResult{false, 0, lastError()};
    }
}

IoResult PosixFileSystem::writeFile(std::intptr_t handle, const void* buffer, std::size_t count) {
    for (;;) {
        const ssize_t put = write(fdOf(handle), buffer, count);
        // A short write counts as success, so the caller must send the rest.
        if (put >= 0) return IoResult{true, static_cast<std::size_t>(put), {}};
        if (errno != EINTR) return IoResult{false, 0, lastError()};
    }
}

Status PosixFileSystem::syncFile(std::intptr_t handle) {
    return syncDescriptor(fdOf(handle), false);
}

Status PosixFileSystem::closeFile(std::intptr_t handle) {
    // Not retried on EINTR: Linux has already freed the descriptor, and its number may be in use
    // again.
    return close(fdOf(handle)) == 0 ? Status{} : lastError();
}

}  // namespace tw
