// Saving a file so that its path never goes missing or holds a partial file:
// a kept copy of the old file, then a replacement written beside it and
// renamed over it in one step.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
constexpr char kTemporaryInfix[] = ".twtune-";
constexpr std::size_t kUniqueLength = 6;
constexpr int kCreateAttempts = 100;
constexpr std::size_t kCopyChunk = 16384;

int fdOf(File file) {
    return static_cast<int>(file.handle);
}

// Why a hard link may fail where a copy would still do.
bool linkNotPossible(int error) {
    return error == EXDEV || error == EPERM || error == ENOTSUP || error == EOPNOTSUPP ||
           error == EMLINK;
}

// Gives a new file the owner and permission bits of the file it stands in
// for.  The owner goes first, since changing it may clear set-id bits.  Only
// root may give a file away, so failing to is no error.
bool takeOwnerAndMode(int fd, const struct stat& original) {
    if (fchown(fd, original.st_uid, original.st_gid) != 0) {
        // Kept with this run's own owner.
    }
    return fchmod(fd, original.st_mode & kPermissionBits) == 0;
}

bool copyBytes(int in, int out) {
    char chunk[kCopyChunk];
    for (;;) {
        const IoResult got = readFully(in, chunk, sizeof chunk);
        if (!got.ok) return false;
        if (got.count == 0) return true;
        if (!writeFully(out, chunk, got.count).ok) return false;
    }
}

// Six letters or digits that differ from run to run and from call to call.
void makeUniqueText(char* text) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long long calls = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                              (static_cast<unsigned long long>(now.tv_sec) << 20) ^
                              (static_cast<unsigned long long>(getpid()) << 40) ^ (++calls * 7919);
    for (std::size_t i = 0; i < kUniqueLength; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        text[i] = kAlphabet[(seed >> 33) % (sizeof kAlphabet - 1)];
    }
    text[kUniqueLength] = '\0';
}

// Creates "<target>.twtune-XXXXXX", a name no one else has, beside `target`.
// A unique name rather than a fixed one: a second run that did not get the
// update lock must never remove or overwrite a replacement that another run
// is still writing.  A run that is killed leaves its file behind, and its
// name tells where it came from; the next run that holds the lock removes it.
int createTemporaryBeside(const char* target, HostPath& temporary, mode_t mode) {
    const std::size_t length = std::strlen(target);
    const std::size_t infixLength = sizeof kTemporaryInfix - 1;
    if (length + infixLength + kUniqueLength > kMaxHostPath) return -1;
    std::memcpy(temporary, target, length);
    std::memcpy(temporary + length, kTemporaryInfix, infixLength);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        makeUniqueText(temporary + length + infixLength);
        const int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool isUniqueCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Whether `name` is a name that createTemporaryBeside gives beside a file
// whose last component is `targetName`.
bool isTemporaryOf(const char* name, const char* targetName) {
    const std::size_t targetLength = std::strlen(targetName);
    const std::size_t infixLength = sizeof kTemporaryInfix - 1;
    if (std::strncmp(name, targetName, targetLength) != 0) return false;
    name += targetLength;
    if (std::strncmp(name, kTemporaryInfix, infixLength) != 0) return false;
    name += infixLength;
    for (std::size_t i = 0; i < kUniqueLength; ++i) {
        if (!isUniqueCharacter(name[i])) return false;
    }
    return name[kUniqueLength] == '\0';
}

// Removes the replacements that runs killed before their commit left beside
// `target`.  Only a run that holds the update lock creates one, and the caller
// holds it now, so every one found is stale.  What cannot be removed stays.
void removeStaleTemporaries(const char* target) {
    HostPath directoryName;
    directoryOf(target, directoryName);
    DIR* directory = opendir(directoryName);
    if (directory == nullptr) return;
    const char* targetName = lastComponent(target);
    while (const dirent* entry = readdir(directory)) {
        struct stat status;
        if (isTemporaryOf(entry->d_name, targetName) &&
            fstatat(dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode)) {
            unlinkat(dirfd(directory), entry->d_name, 0);
        }
    }
    closedir(directory);
}

// Copies the regular file `source` to the new name `copy`, flushed to disk
// with its directory entry.  The copy is written under a temporary name beside
// `copy` and then given its name in one step, so that `copy` never names a
// partial file; on any failure no part of it is left.  A run killed meanwhile
// leaves the temporary, which the next run that holds the lock removes.
bool copyFile(const char* source, const char* copy, bool locked) {
    const int in = openRegularFile(source);
    struct stat status;
    if (in < 0) return false;
    if (fstat(in, &status) != 0) {
        close(in);
        return false;
    }
    if (locked) removeStaleTemporaries(copy);
    HostPath temporary;
    const int out = createTemporaryBeside(copy, temporary, 0600);
    if (out < 0) {
        close(in);
        return false;
    }
    bool copied = takeOwnerAndMode(out, status) && copyBytes(in, out) && fsync(out) == 0;
    close(in);
    copied = close(out) == 0 && copied;
    if (!copied || !renameWithoutReplacing(temporary, copy)) {
        unlink(temporary);
        return false;
    }
    if (syncDirectoryOf(copy)) return true;
    unlink(copy);
    return false;
}

}  // namespace

bool PosixPlatform::keepCopy(const char* from, const char* to) {
    HostPath source;
    HostPath copy;
    struct stat status;
    if (!resolveHostPath(from, source) || !resolveHostPath(to, copy)) return false;
    if (lstat(copy, &status) == 0) return false;
    // A link to the data the name finally leads to, so that the copy of a
    // symbolic link is the file itself rather than another link.
    if (linkat(AT_FDCWD, source, AT_FDCWD, copy, AT_SYMLINK_FOLLOW) == 0) {
        if (syncDirectoryOf(copy)) return true;
        unlink(copy);
        return false;
    }
    if (!linkNotPossible(errno)) return false;
    struct stat original;
    return copyFile(source, copy, stat(source, &original) == 0 && holdsUpdateLock(original));
}

File PosixPlatform::createReplacement(const char* path) {
    Replacement* slot = findReplacement(File{});
    HostPath host;
    if (slot == nullptr || !resolveHostPath(path, host) || !followLinks(host, slot->target)) {
        return File{};
    }
    struct stat status;
    const bool exists = stat(slot->target, &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) return File{};
    if (exists && holdsUpdateLock(status)) removeStaleTemporaries(slot->target);
    // A file that is new gets ordinary permission, as createWrite gives it.
    const int fd = createTemporaryBeside(slot->target, slot->temporary, exists ? 0600 : 0666);
    if (fd < 0) return File{};
    if (exists && !takeOwnerAndMode(fd, status)) {
        close(fd);
        unlink(slot->temporary);
        return File{};
    }
    // The new file is not yet known by any other name, so this lock only
    // keeps out those who open the file after it takes its place.
    flock(fd, LOCK_EX | LOCK_NB);
    slot->fd = fd;
    return File{fd};
}

bool PosixPlatform::syncFile(File file) {
    return file && fsync(fdOf(file)) == 0;
}

bool PosixPlatform::commitReplacement(File file, const char* path) {
    Replacement* slot = file ? findReplacement(file) : nullptr;
    if (slot == nullptr) return false;
    HostPath host;
    HostPath target;
    const bool samePlace = resolveHostPath(path, host) && followLinks(host, target) &&
                           std::strcmp(target, slot->target) == 0;
    const bool closed = close(slot->fd) == 0;
    slot->fd = -1;
    if (samePlace && closed && rename(slot->temporary, slot->target) == 0) {
        // The new file is in place now, but only the directory flush makes
        // that survive a crash, so a failed flush is reported too.
        return syncDirectoryOf(slot->target);
    }
    unlink(slot->temporary);
    return false;
}

void PosixPlatform::discardReplacement(File file) {
    Replacement* slot = file ? findReplacement(file) : nullptr;
    if (slot == nullptr) return;
    close(slot->fd);
    unlink(slot->temporary);
    slot->fd = -1;
}

PosixPlatform::Replacement* PosixPlatform::findReplacement(File file) {
    for (Replacement& replacement : replacements_) {
        if (replacement.fd == fdOf(file)) return &replacement;
    }
    return nullptr;
}

}  // namespace tw
