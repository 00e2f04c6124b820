// Names, what they lead to, and open files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/posix_host.h"
#include "platform/posix_io.h"
#include "platform/posix_names.h"

namespace tw {

Status PosixFileSystem::hostPathOf(const char* dosPath, HostPath& host) {
    if (*dosPath == '\0') return Status::failure(ENOENT);
    return names_.resolve(dosPath, host.buffer()) ? Status{} : Status::failure(ENAMETOOLONG);
}

bool PosixFileSystem::settleSpelling(const char* typed, char* candidates, std::size_t room) {
    return names_.settle(typed, candidates, room);
}

Status PosixFileSystem::finalPath(const HostPath& path, HostPath& target) {
    return followLinks(path.c_str(), target.buffer()) ? Status{} : Status::failure(ELOOP);
}

FileKind PosixFileSystem::kindOf(const HostPath& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::Unknown;
    }
    return S_ISREG(status.st_mode) ? FileKind::Regular : FileKind::Other;
}

EntryFacts PosixFileSystem::entryFacts(const HostPath& path) {
    EntryFacts facts;
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) return facts;
    facts.kind = S_ISREG(status.st_mode) ? FileKind::Regular : FileKind::Other;
    facts.link = S_ISLNK(status.st_mode);
    facts.readOnly = !facts.link && (status.st_mode & 0222) == 0;
    facts.names = static_cast<std::uint32_t>(status.st_nlink);
    facts.owner = status.st_uid;
    facts.group = status.st_gid;
    return facts;
}

Status PosixFileSystem::mayWrite(const HostPath& path) {
    // As this run's effective user, as the kernel will judge the writes.
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? Status{} : lastError();
}

void PosixFileSystem::describe(const Status& status, char* text, std::size_t room) {
    const char* reason =
        status.hostError() > 0 ? std::strerror(status.hostError()) : "Operation failed";
    std::snprintf(text, room, "%s", reason);
}

bool PosixFileSystem::sameFile(const HostPath& first, const HostPath& second) {
    struct stat firstStatus;
    struct stat secondStatus;
    return stat(first.c_str(), &firstStatus) == 0 && stat(second.c_str(), &secondStatus) == 0 &&
           sameInode(firstStatus, secondStatus);
}

bool PosixFileSystem::sameEntry(const HostPath& first, const HostPath& second) {
    // The same name in the same directory, however the directory is reached.
    NameBuffer firstDirectory;
    NameBuffer secondDirectory;
    directoryOf(first.c_str(), firstDirectory);
    directoryOf(second.c_str(), secondDirectory);
    struct stat one;
    struct stat other;
    return stat(firstDirectory, &one) == 0 && stat(secondDirectory, &other) == 0 &&
           sameInode(one, other) &&
           std::strcmp(lastComponent(first.c_str()), lastComponent(second.c_str())) == 0;
}

File PosixFileSystem::openExisting(const HostPath& path) {
    struct stat status;
    const int fd = openRegularFile(path.c_str(), status);
    if (fd < 0) return File(lastError());
    return File(*this, fd);
}

File PosixFileSystem::createNew(const HostPath& path) {
    // Private until giveAttributes: whoever opens a file keeps the access
    // it was opened with, even after its bits are changed.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return File(lastError());
    return File(*this, fd);
}

File PosixFileSystem::openStandardInput() {
    return File(*this, STDIN_FILENO, false);
}

Status PosixFileSystem::fileLength(std::intptr_t handle, std::uint32_t& length) {
    struct stat status;
    if (fstat(fdOf(handle), &status) != 0) return lastError();
    if (status.st_size < 0 ||
        static_cast<std::uintmax_t>(status.st_size) > std::numeric_limits<std::uint32_t>::max()) {
        return Status::failure(EFBIG);
    }
    length = static_cast<std::uint32_t>(status.st_size);
    return Status{};
}

IoResult PosixFileSystem::readFile(std::intptr_t handle, void* buffer, std::size_t count) {
    for (;;) {
        const ssize_t got = read(fdOf(handle), buffer, count);
        if (got >= 0) return IoResult{true, static_cast<std::size_t>(got), 0};
        if (errno != EINTR) return IoResult{false, 0, errno};
    }
}

IoResult PosixFileSystem::writeFile(std::intptr_t handle, const void* buffer, std::size_t count) {
    for (;;) {
        const ssize_t put = write(fdOf(handle), buffer, count);
        if (put >= 0) return IoResult{true, static_cast<std::size_t>(put), 0};
        if (errno != EINTR) return IoResult{false, 0, errno};
    }
}

Status PosixFileSystem::syncFile(std::intptr_t handle) {
    return fsync(fdOf(handle)) == 0 ? Status{} : lastError();
}

Status PosixFileSystem::closeFile(std::intptr_t handle) {
    return close(fdOf(handle)) == 0 ? Status{} : lastError();
}

}  // namespace tw
