// The directory operations from which files are saved whole (see
// setup/safe_files.h), and a new file's attributes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/posix_host.h"
#include "platform/posix_io.h"
#include "platform/posix_names.h"

namespace tw {

namespace {

constexpr mode_t kOrdinaryMode = 0666;

constexpr mode_t kPermissionBits = 07777;

// Attributes that the system itself gives every new file: a security
// module's label, which follows the directory's policy, and the kernel's
// integrity records.
bool givenBySystem(std::string_view name) {
    return name == "security.selinux" || name == "security.evm" || name == "security.ima";
}

// Carries the extended attributes of the file `source` over to `target`;
// the access control list travels among them (system.posix_acl_access).  A
// file system without attributes has none to carry.  Any that cannot be set
// fails the save, so that the new file never lets in more than the old one.
Status copyAttributes(int source, int target) {
    const ssize_t room = flistxattr(source, nullptr, 0);
    if (room < 0) return errno == ENOTSUP || errno == EOPNOTSUPP ? Status{} : lastError();
    std::vector<char> names(static_cast<std::size_t>(room));
    const ssize_t listed = room == 0 ? 0 : flistxattr(source, names.data(), names.size());
    if (listed < 0) return lastError();
    std::vector<char> value;
    for (std::size_t at = 0; at < static_cast<std::size_t>(listed);) {
        const char* name = names.data() + at;
        at += std::strlen(name) + 1;
        if (givenBySystem(name)) continue;
        const ssize_t size = fgetxattr(source, name, nullptr, 0);
        if (size < 0) return lastError();
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = fgetxattr(source, name, value.data(), value.size());
        if (got < 0) return lastError();
        if (fsetxattr(target, name, value.data(), static_cast<std::size_t>(got), 0) != 0) {
            return lastError();
        }
    }
    return Status{};
}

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
    // The permission bits, then the extended attributes, among them the
    // access control list, which sets the bits it covers itself.
    Status status =
        fchmod(target, original.st_mode & kPermissionBits) == 0 ? Status{} : lastError();
    if (status) status = copyAttributes(source, target);
    close(source);
    return status;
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

Status PosixFileSystem::removeFile(const HostPath& path) {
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
