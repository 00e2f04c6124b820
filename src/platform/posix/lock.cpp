// The update lock: an advisory lock on the setup file itself, so that runs
// that change one file take turns.  No lock file is made.
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/host.h"
#include "platform/posix/io.h"

namespace tw {

LockAttempt PosixUpdateLock::tryLock(File& file, const FileIdentity&) {
    if (flock(fdOf(file.handle()), LOCK_EX | LOCK_NB) == 0) return LockAttempt::Locked;
    return errno == EWOULDBLOCK || errno == EINTR ? LockAttempt::Busy : LockAttempt::NoFile;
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
