// The file primitives from which files are saved whole (see
// setup/safe_files.h), on host names.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix_io.h"
#include "platform/posix_names.h"
#include "platform/posix_platform.h"

namespace tw {

namespace {

constexpr mode_t kPermissionBits = 07777;
constexpr mode_t kOrdinaryMode = 0666;

int fdOf(File file) {
    return static_cast<int>(file.handle);
}

// Why a hard link may fail where a copy would still do.
bool linkNotPossible(int error) {
    return error == EXDEV || error == EPERM || error == ENOTSUP || error == EOPNOTSUPP ||
           error == EMLINK;
}

}  // namespace

bool PosixPlatform::hostPath(const char* path, HostPathText& host) {
    return resolveHostPath(path, host);
}

bool PosixPlatform::finalPath(const char* path, HostPathText& host) {
    HostPath resolved;
    return resolveHostPath(path, resolved) && followLinks(resolved, host);
}

FileKind PosixPlatform::kindOf(const char* host) {
    struct stat status;
    if (stat(host, &status) != 0) return errno == ENOENT ? FileKind::Missing : FileKind::Other;
    return S_ISREG(status.st_mode) ? FileKind::Regular : FileKind::Other;
}

File PosixPlatform::openExisting(const char* host) {
    const int fd = openRegularFile(host);
    return File{fd < 0 ? -1 : fd};
}

File PosixPlatform::createNew(const char* host) {
    // Private until giveAttributes: whoever opens a file keeps the access
    // it was opened with, even after its bits are changed.
    const int fd = open(host, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    return File{fd < 0 ? -1 : fd};
}

bool PosixPlatform::giveAttributes(File file, const char* likeHost) {
    if (likeHost == nullptr) {
        const mode_t mask = umask(0);
        umask(mask);
        return fchmod(fdOf(file), kOrdinaryMode & ~mask) == 0;
    }
    struct stat original;
    if (stat(likeHost, &original) != 0) return false;
    // The owner goes first, since changing it may clear set-id bits.  Only
    // root may give a file away, so failing to is no error.
    if (fchown(fdOf(file), original.st_uid, original.st_gid) != 0) {
        // Kept with this run's own owner.
    }
    return fchmod(fdOf(file), original.st_mode & kPermissionBits) == 0;
}

bool PosixPlatform::syncFile(File file) {
    return file && fsync(fdOf(file)) == 0;
}

bool PosixPlatform::syncDirectory(const char* host) {
    return syncDirectoryOf(host);
}

LinkResult PosixPlatform::linkFile(const char* from, const char* to) {
    if (link(from, to) == 0) return LinkResult::Linked;
    return linkNotPossible(errno) ? LinkResult::NotPossible : LinkResult::Failed;
}

bool PosixPlatform::moveFile(const char* from, const char* to, bool replace) {
    if (replace) return rename(from, to) == 0;
    struct stat status;
    return lstat(to, &status) != 0 && renameWithoutReplacing(from, to);
}

bool PosixPlatform::removeFile(const char* host) {
    return unlink(host) == 0;
}

bool PosixPlatform::listFiles(const char* hostPrefix, NameVisitor visit, void* context) {
    HostPath directoryName;
    directoryOf(hostPrefix, directoryName);
    const char* namePrefix = lastComponent(hostPrefix);
    const std::size_t directoryLength = static_cast<std::size_t>(namePrefix - hostPrefix);
    const std::size_t prefixLength = std::strlen(namePrefix);
    HostPath found;
    std::memcpy(found, hostPrefix, directoryLength);
    return visitEntries(directoryName, [&](int directory, const char* name) {
        struct stat status;
        if (std::strncmp(name, namePrefix, prefixLength) != 0 ||
            directoryLength + std::strlen(name) > kMaxHostPath ||
            fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode)) {
            return false;
        }
        std::strcpy(found + directoryLength, name);
        visit(context, found);
        return false;
    });
}

std::uint64_t PosixPlatform::uniqueNumber() {
    static const auto pid = static_cast<std::uint64_t>(getpid());
    static std::uint64_t calls = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_nsec) ^
           (static_cast<std::uint64_t>(now.tv_sec) << 20) ^ (pid << 40) ^ (++calls * 7919);
}

}  // namespace tw
