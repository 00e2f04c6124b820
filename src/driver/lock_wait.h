// How an update run waits for another run's update lock.
#pragma once

#include <cstdint>

#include "platform/roles/console.h"
#include "platform/roles/environment.h"
#include "platform/roles/update_lock.h"
#include "setup/held_setup.h"

namespace tw {

// How waiting for the update lock of a setup file ended.
enum class LockResult {
    Locked,    // this run holds the lock until the process exits
    NoFile,    // the file could not be opened to lock it; the caller goes on
    TimedOut,  // another run kept it for longer than the bounded wait
};

// 60 seconds, or as many seconds as the environment variable TWTUNE_LOCK_WAIT
// gives (tests set it short); at most a day.  A value that is not a plain
// number of seconds counts as unset.
unsigned long lockWaitSeconds(Environment& environment);

// Takes the lock of the held setup file, trying again every few milliseconds
// for at most `waitMilliseconds`.  The run that held the lock may have put a
// new file in place of the one locked meanwhile; then the new one is opened
// and locked.
LockResult lockWithin(UpdateLock& lock, HeldSetup& held, std::uint64_t waitMilliseconds);

// Takes the update lock of the held setup file (shown as `shown`),
// waiting for another run as long as lockWaitSeconds says.  Once it has
// waited about a second, it says on standard error that it waits and how long
// at most, unless `quiet`.
LockResult waitForUpdateLock(Console& console, Environment& environment, UpdateLock& lock,
                             HeldSetup& held, const char* shown, bool quiet);

}  // namespace tw
