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

LockResult lockWithin(UpdateLock& lock, HeldSetup& held, std::uint64_t waitMilliseconds) {
    const std::uint64_t deadline = lock.milliseconds() + waitMilliseconds;
    for (;;) {
        // A file that cannot be opened, or a file system without locks,
        // leaves the runs to themselves.
        if (!held.file) return LockResult::NoFile;
        const LockAttempt attempt = lock.tryLock(held.file, held.facts.identity);
        if (attempt == LockAttempt::NoFile) return LockResult::NoFile;
        if (attempt == LockAttempt::Locked) {
            if (held.stillNamed()) return LockResult::Locked;
            // The run that held the lock put a new file in place of the one
            // locked: that one is the setup file now.
            lock.release(held.facts.identity);
            held.reopen();
        }
        if (lock.milliseconds() >= deadline) return LockResult::TimedOut;
        lock.pause(kRetryMilliseconds);
    }
}

LockResult waitForUpdateLock(Console& console, Environment& environment, UpdateLock& lock,
                             HeldSetup& held, const char* shown, bool quiet) {
    const unsigned long wait = lockWaitSeconds(environment);
    if (wait <= kSilentWaitSeconds) return lockWithin(lock, held, std::uint64_t{wait} * 1000);
    const LockResult result = lockWithin(lock, held, kSilentWaitSeconds * 1000);
    if (result != LockResult::TimedOut) return result;
    if (!quiet) {
        printErr(console,
                 "Setup file %s is in use by another update; waiting for it, %lu seconds in all "
                 "at most\n",
                 shown, wait);
    }
    return lockWithin(lock, held, std::uint64_t{wait - kSilentWaitSeconds} * 1000);
}

}  // namespace tw
