#include "driver/lock_wait.h"

#include "shared/print.h"

namespace tw {
namespace {

constexpr unsigned long kDefaultWaitSeconds = 60;
constexpr unsigned long kMaxWaitSeconds = 24UL * 60 * 60;
// A wait longer than this is said before it goes on.
constexpr unsigned long kSilentWaitSeconds = 1;
constexpr unsigned kRetryMilliseconds = 20;

}  // namespace

unsigned long lockWaitSeconds(Environment& environment) {
    const char* text = environment.getEnv("TWTUNE_LOCK_WAIT");
    if (text == nullptr || *text == '\0') return kDefaultWaitSeconds;
    unsigned long seconds = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') return kDefaultWaitSeconds;
        seconds = seconds * 10 + static_cast<unsigned long>(*text - '0');
        if (seconds > kMaxWaitSeconds) seconds = kMaxWaitSeconds;
    }
    return seconds;
}

LockResult lockWithin(UpdateLock& lock, const HostPath& path, std::uint64_t waitMilliseconds) {
    const std::uint64_t deadline = lock.milliseconds() + waitMilliseconds;
    for (;;) {
        FileIdentity locked;
        const LockAttempt attempt = lock.tryLock(path, locked);
        // A file system without locks leaves the runs to themselves.
        if (attempt == LockAttempt::NoFile) return LockResult::NoFile;
        if (attempt == LockAttempt::Locked) {
            FileIdentity current;
            if (lock.identityOf(path, current) && current == locked) return LockResult::Locked;
            lock.release(locked);
        }
        if (lock.milliseconds() >= deadline) return LockResult::TimedOut;
        lock.pause(kRetryMilliseconds);
    }
}

LockResult waitForUpdateLock(Console& console, Environment& environment, UpdateLock& lock,
                             const HostPath& path, const char* shown, bool quiet) {
    const unsigned long wait = lockWaitSeconds(environment);
    if (wait <= kSilentWaitSeconds) return lockWithin(lock, path, std::uint64_t{wait} * 1000);
    const LockResult result = lockWithin(lock, path, kSilentWaitSeconds * 1000);
    if (result != LockResult::TimedOut) return result;
    if (!quiet) {
        printErr(console,
                 "Setup file %s is in use by another update; waiting for it, %lu seconds in all "
                 "at most\n",
                 shown, wait);
    }
    return lockWithin(lock, path, std::uint64_t{wait - kSilentWaitSeconds} * 1000);
}

}  // namespace tw
