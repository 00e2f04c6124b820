// A new file's owner, permission bits and extended attributes, and the
// numbers that make temporary names unique.
#include <fcntl.h>
#ifdef __linux__
#include <sys/auxv.h>
#endif
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/posix/host.h"
#include "platform/posix/io.h"
#include "platform/posix/names.h"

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

constexpr char kAccessList[] = "system.posix_acl_access";

// Carries the extended attributes of the file `source` over to `target`:
// among them the access control list and the file capabilities, which a
// write to the file would clear, so they are set once the data is written.
// An access list that the new file took from its directory's default, where
// the old file had none, is removed: the new file lets in exactly whom the
// old one did.  A file system without attributes has none to carry.  Any
// that cannot be set fails the save.
Status copyAttributes(int source, int target) {
    const ssize_t room = flistxattr(source, nullptr, 0);
    if (room < 0 && errno != ENOTSUP && errno != EOPNOTSUPP) return lastError();
    std::vector<char> names(static_cast<std::size_t>(room > 0 ? room : 0));
    const ssize_t listed = room <= 0 ? 0 : flistxattr(source, names.data(), names.size());
    if (listed < 0) return lastError();
    bool hasList = false;
    std::vector<char> value;
    for (std::size_t at = 0; at < static_cast<std::size_t>(listed);) {
        const char* name = names.data() + at;
        at += std::strlen(name) + 1;
        hasList = hasList || std::strcmp(name, kAccessList) == 0;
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
    if (!hasList && fremovexattr(target, kAccessList) != 0 && errno != ENODATA &&
        errno != ENOTSUP && errno != EOPNOTSUPP) {
        return lastError();
    }
    return Status{};
}

// Gives `target` the permission bits `mode`; set-id bits that the system
// would not keep (the file's group not one of this run's) fail the save.
Status giveMode(int target, mode_t mode) {
    if (fchmod(target, mode) != 0) return lastError();
    if ((mode & (S_ISUID | S_ISGID)) == 0) return Status{};
    struct stat now;
    if (fstat(target, &now) != 0) return lastError();
    return (now.st_mode & kPermissionBits) == mode ? Status{} : posixFailure(EPERM);
}

}  // namespace

Status giveAttributesOf(int target, int like, KeptAttributes& kept) {
    kept = KeptAttributes{};
    if (like < 0) {
        const mode_t mask = umask(0);
        umask(mask);
        return fchmod(target, kOrdinaryMode & ~mask) == 0 ? Status{} : lastError();
    }
    const int source = like;
    struct stat original;
    if (fstat(source, &original) != 0) return lastError();
    // The owner goes first, since changing it clears set-id bits and file
    // capabilities.  Only root may give a file away; a member of the file's
    // group keeps that group.
    if (fchown(target, original.st_uid, original.st_gid) != 0) {
        kept.owner = false;
        kept.group = fchown(target, static_cast<uid_t>(-1), original.st_gid) == 0;
    }
    mode_t mode = original.st_mode & kPermissionBits;
    // A set-id bit means something only with its own owner or group.
    if ((!kept.owner && (mode & S_ISUID) != 0) || (!kept.group && (mode & S_ISGID) != 0)) {
        return posixFailure(EPERM);
    }
    // The group that the new file has instead is not given the old group's
    // access: no one gets in who could not before.
    if (!kept.group) {
        kept.groupAccessLost = (mode >> 3) & 7;
        mode &= ~static_cast<mode_t>(S_IRWXG);
    }
    // The extended attributes first, the access list among them, which sets
    // the bits it covers; then the bits, which narrow the list's group class
    // where the group was lost and carry the set-id bits.
    const Status status = copyAttributes(source, target);
    return status ? giveMode(target, mode) : status;
}

std::uint64_t PosixFileSystem::uniqueNumber() {
    // The random bytes the kernel gives every process at its start, so that
    // runs differ without a call to the system, and a count so that calls do.
    if (uniqueCalls_ == 0) {
#ifdef AT_RANDOM
        const auto* random = reinterpret_cast<const unsigned char*>(getauxval(AT_RANDOM));
        if (random != nullptr) std::memcpy(&uniqueSeed_, random, sizeof uniqueSeed_);
#endif
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        uniqueSeed_ ^= static_cast<std::uint64_t>(now.tv_nsec) ^
                       (static_cast<std::uint64_t>(now.tv_sec) << 20);
#ifndef AT_RANDOM
        uniqueSeed_ ^= static_cast<std::uint64_t>(getpid()) << 40;
#endif
    }
    return uniqueSeed_ ^ (++uniqueCalls_ * 0x9E3779B97F4A7C15ULL);
}

}  // namespace tw
