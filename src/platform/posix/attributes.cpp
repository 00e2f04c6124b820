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

}  // namespace

Status giveAttributesOf(int target, int like, bool& ownerKept) {
    ownerKept = true;
    if (like < 0) {
        const mode_t mask = umask(0);
        umask(mask);
        return fchmod(target, kOrdinaryMode & ~mask) == 0 ? Status{} : lastError();
    }
    const int source = like;
    struct stat original;
    if (fstat(source, &original) != 0) return lastError();
    // The owner goes first, since changing it may clear set-id bits.  Only
    // root may give a file away; a member of the file's group keeps that
    // group.  What cannot be kept stays this run's own, which the caller tells.
    if (fchown(target, original.st_uid, original.st_gid) != 0) {
        ownerKept = false;
        if (fchown(target, static_cast<uid_t>(-1), original.st_gid) != 0) {
            // The group stays this run's own as well.
        }
    }
    // The permission bits, then the extended attributes, among them the
    // access control list, which sets the bits it covers itself.
    const Status status =
        fchmod(target, original.st_mode & kPermissionBits) == 0 ? Status{} : lastError();
    return status ? copyAttributes(source, target) : status;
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
