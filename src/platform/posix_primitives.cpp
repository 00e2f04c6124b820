// The directory operations from which files are saved whole (see
// setup/safe_files.h), and a new file's attributes.
#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix_host.h"
#include "platform/posix_io.h"
#include "platform/posix_names.h"

namespace tw {

namespace {

constexpr mode_t kOrdinaryMode = 0666;

// Why a hard link may fail where a copy would still do.
bool linkNotPossible(int error) {
    return error == EXDEV || error == EPERM || error == ENOTSUP || error == EOPNOTSUPP ||
           error == EMLINK;
}

}  // namespace

Status PosixFileSystem::giveAttributes(std::intptr_t handle, const HostPath* like) {
    if (like == nullptr) {
        const mode_t mask = umask(0);
        umask(mask);
        return fchmod(fdOf(handle), kOrdinaryMode & ~mask) == 0 ? Status{} : lastError();
    }
    struct stat original;
    const int source = openRegularFile(like->c_str(), original);
    if (source < 0) return lastError();
    const int target = fdOf(handle);
    // The owner goes first, since changing it may clear set-id bits.  Only
    // root may give a file away; a member of the file's group keeps that
    // group.  What cannot be kept stays this run's own, which the caller tells.
    if (fchown(target, original.st_uid, original.st_gid) != 0) {
        if (fchown(target, static_cast<uid_t>(-1), original.st_gid) != 0) {
            // The group stays this run's own as well.
        }
    }
    // The extended attributes, then the permission bits with the access
    // control list: a file system without either takes what it can hold, and
    // anything else that cannot be carried over fails the save, so that the
    // new file never lets in more than the old one did.
    const char* name = like->c_str();
    bool kept = attr_copy_fd(name, source, name, target, nullptr, nullptr) == 0 ||
                errno == ENOTSUP || errno == EOPNOTSUPP;
    kept = kept && perm_copy_fd(name, source, name, target, nullptr) == 0;
    const int error = errno;
    close(source);
    return kept ? Status{} : Status::failure(error);
}

Status PosixFileSystem::syncDirectory(const HostPath& path) {
    return syncDirectoryOf(path.c_str());
}

LinkResult PosixFileSystem::linkFile(const HostPath& from, const HostPath& to, Status& status) {
    status = Status{};
    if (link(from.c_str(), to.c_str()) == 0) return LinkResult::Linked;
    status = lastError();
    return linkNotPossible(errno) ? LinkResult::NotPossible : LinkResult::Failed;
}

Status PosixFileSystem::moveFile(const HostPath& from, const HostPath& to, bool replace) {
    if (replace) return rename(from.c_str(), to.c_str()) == 0 ? Status{} : lastError();
    struct stat status;
    if (lstat(to.c_str(), &status) == 0) return Status::failure(EEXIST);
    return renameWithoutReplacing(from.c_str(), to.c_str()) ? Status{} : lastError();
}

Status PosixFileSystem::removeFile(const HostPath& path, Removal removal) {
    if (removal == Removal::WritableFile) {
        struct stat status;
        if (stat(path.c_str(), &status) != 0) return lastError();
        // Root could unlink a file without write permission, but DOS would not.
        if (S_ISDIR(status.st_mode)) return Status::failure(EISDIR);
        if ((status.st_mode & 0222) == 0) return Status::failure(EACCES);
    }
    return unlink(path.c_str()) == 0 ? Status{} : lastError();
}

Status PosixFileSystem::listFiles(const HostPath& prefix, NameVisitor visit, void* context) {
    const char* hostPrefix = prefix.c_str();
    NameBuffer directoryName;
    directoryOf(hostPrefix, directoryName);
    const char* namePrefix = lastComponent(hostPrefix);
    const std::size_t directoryLength = static_cast<std::size_t>(namePrefix - hostPrefix);
    const std::size_t prefixLength = std::strlen(namePrefix);
    HostPath found;
    std::memcpy(found.buffer(), hostPrefix, directoryLength);
    const bool listed = visitEntries(directoryName, [&](int directory, const char* name) {
        struct stat status;
        if (std::strncmp(name, namePrefix, prefixLength) != 0 ||
            directoryLength + std::strlen(name) > HostPath::kMaxLength ||
            fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode)) {
            return false;
        }
        std::strcpy(found.buffer() + directoryLength, name);
        visit(context, found);
        return false;
    });
    return listed ? Status{} : lastError();
}

std::uint64_t PosixFileSystem::uniqueNumber() {
    const auto pid = static_cast<std::uint64_t>(getpid());
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_nsec) ^
           (static_cast<std::uint64_t>(now.tv_sec) << 20) ^ (pid << 40) ^ (++uniqueCalls_ * 7919);
}

}  // namespace tw
