// The update lock: an advisory lock on the setup file itself, so that runs
// that change one file take turns.  No lock file is made.
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_io.h"
#include "platform/posix_names.h"
#include "platform/posix_platform.h"

namespace tw {

namespace {

constexpr long kRetryNanoseconds = 20'000'000;  // 20 ms between attempts

timespec now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return time;
}

bool passed(const timespec& deadline) {
    const timespec time = now();
    return time.tv_sec > deadline.tv_sec ||
           (time.tv_sec == deadline.tv_sec && time.tv_nsec >= deadline.tv_nsec);
}

bool sameInode(const struct stat& first, const struct stat& second) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

enum class Attempt { Locked, Busy, Failed };

// Takes the lock on `fd`, trying again every few milliseconds until the
// deadline.
Attempt lockBefore(int fd, const timespec& deadline) {
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return Attempt::Locked;
        if (errno != EWOULDBLOCK && errno != EINTR) return Attempt::Failed;
        if (passed(deadline)) return Attempt::Busy;
        timespec pause{0, kRetryNanoseconds};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace

bool PosixPlatform::holdsUpdateLock(const struct stat& file) const {
    for (const int lockFd : lockFds_) {
        struct stat locked;
        if (lockFd >= 0 && fstat(lockFd, &locked) == 0 && sameInode(locked, file)) return true;
    }
    return false;
}

LockResult PosixPlatform::lockForUpdate(const char* path, unsigned long waitSeconds) {
    HostPath host;
    if (!resolveHostPath(path, host)) return LockResult::NoFile;
    timespec deadline = now();
    deadline.tv_sec += static_cast<time_t>(waitSeconds);
    for (;;) {
        const int fd = openRegularFile(host);
        struct stat held;
        if (fd < 0 || fstat(fd, &held) != 0) {
            if (fd >= 0) close(fd);
            return LockResult::NoFile;
        }
        // This run already holds it: a second descriptor would wait for the
        // first.
        if (holdsUpdateLock(held)) {
            close(fd);
            return LockResult::Locked;
        }
        const Attempt attempt = lockBefore(fd, deadline);
        if (attempt != Attempt::Locked) {
            close(fd);
            // A file system without locks leaves the runs to themselves.
            return attempt == Attempt::Busy ? LockResult::TimedOut : LockResult::NoFile;
        }
        // The run that held the lock may have put a new file in place of the
        // one locked here; then the new one is the one to lock.
        struct stat current;
        if (stat(host, &current) == 0 && sameInode(current, held)) {
            // Never closed: the lock stays until the process ends.
            for (int& lockFd : lockFds_) {
                if (lockFd < 0) {
                    lockFd = fd;
                    break;
                }
            }
            return LockResult::Locked;
        }
        close(fd);
        if (passed(deadline)) return LockResult::TimedOut;
    }
}

}  // namespace tw
