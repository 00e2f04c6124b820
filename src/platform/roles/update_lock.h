// The update lock: an advisory lock that makes update runs on one setup file
// take turns.  The host supplies a single attempt on the open file; the wait,
// and the check that the name still leads to the file locked, are the
// driver's (driver/lock_wait.h).
#pragma once

#include <cstdint>

#include "platform/roles/file_system.h"

namespace tw {

enum class LockAttempt {
    Locked,  // this run holds the lock of `locked` until the process exits
    Busy,    // another run holds it
    NoFile,  // the file could not be opened to lock it, or has no locks
};

class UpdateLock {
  public:
    virtual ~UpdateLock() = default;
    // Tries once, without waiting, to take the lock of the open file `file`,
    // whose identity is `identity`.  A lock this run holds already counts as
    // taken.
    virtual LockAttempt tryLock(File& file, const FileIdentity& identity) = 0;
    // Lets go of a lock taken by tryLock, for a file that another run has
    // since replaced.
    virtual void release(const FileIdentity& locked) = 0;
    // A clock that only goes forward, in milliseconds, and a pause on it.
    virtual std::uint64_t milliseconds() = 0;
    virtual void pause(unsigned milliseconds) = 0;
};

}  // namespace tw
