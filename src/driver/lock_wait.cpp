#include "driver/lock_wait.h"

#include "platform/console.h"

namespace tw {
namespace {

constexpr unsigned long kDefaultWaitSeconds = 60;
constexpr unsigned long kMaxWaitSeconds = 24UL * 60 * 60;
// A wait longer than this is said before it goes on.
constexpr unsigned long kSilentWaitSeconds = 1;

}  // namespace

unsigned long lockWaitSeconds(Platform& platform) {
    const char* text = platform.getEnv("TWTUNE_LOCK_WAIT");
    if (text == nullptr || *text == '\0') return kDefaultWaitSeconds;
    unsigned long seconds = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') return kDefaultWaitSeconds;
        seconds = seconds * 10 + static_cast<unsigned long>(*text - '0');
        if (seconds > kMaxWaitSeconds) seconds = kMaxWaitSeconds;
    }
    return seconds;
}

LockResult waitForUpdateLock(Platform& platform, const char* path, bool quiet) {
    const unsigned long wait = lockWaitSeconds(platform);
    if (wait <= kSilentWaitSeconds) return platform.lockForUpdate(path, wait);
    const LockResult lock = platform.lockForUpdate(path, kSilentWaitSeconds);
    if (lock != LockResult::TimedOut) return lock;
    if (!quiet) {
        printErr(platform,
                 "Setup file %s is in use by another update; waiting for it, %lu seconds in all "
                 "at most\n",
                 path, wait);
    }
    return platform.lockForUpdate(path, wait - kSilentWaitSeconds);
}

}  // namespace tw
