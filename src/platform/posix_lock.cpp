// The update lock: an advisory lock on the setup file itself, so that runs
// that change one file take turns.  No lock file is made.
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/posix_host.h"
#include "platform/posix_io.h"

namespace tw {

namespace {

FileIdentity identityOfStatus(const struct stat& status) {
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

LockAttempt PosixUpdateLock::tryLock(const HostPath& path, FileIdentity& locked) {
    struct stat status;
    const int fd = openRegularFile(path.c_str(), status);
    if (fd < 0) return LockAttempt::NoFile;
    locked = identityOfStatus(status);
    // Where this run holds the lock already, a second descriptor would wait
    // for the first.
    const bool held = held_.holds(locked);
    if (!held && !held_.full() && flock(fd, LOCK_EX | LOCK_NB) == 0) {
        held_.keep(locked, fd);
        return LockAttempt::Locked;
    }
    const bool busy = !held && !held_.full() && (errno == EWOULDBLOCK || errno == EINTR);
    close(fd);
    return held ? LockAttempt::Locked : busy ? LockAttempt::Busy : LockAttempt::NoFile;
}

bool PosixUpdateLock::identityOf(const HostPath& path, FileIdentity& identity) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return false;
    identity = identityOfStatus(status);
    return true;
}

void PosixUpdateLock::release(const FileIdentity& locked) {
    int fd = -1;
    if (held_.take(locked, fd)) close(fd);
}

std::uint64_t PosixUpdateLock::milliseconds() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<std::uint64_t>(time.tv_sec) * 1000 +
           static_cast<std::uint64_t>(time.tv_nsec) / 1'000'000;
}

void PosixUpdateLock::pause(unsigned milliseconds) {
    timespec pause{static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1'000'000};
    nanosleep(&pause, nullptr);
}

}  // namespace tw
