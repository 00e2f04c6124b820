// The update lock: an advisory lock that makes update runs on one setup file
// take turns.  The host supplies a single attempt and the file's identity;
// the wait, and the check that the path still names the file locked, are the
// driver's (driver/lock_wait.h).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/roles/file_system.h"

namespace tw {

// The update locks a run holds, each by the identity of the file locked with
// the host's handle of it: a run locks its setup file, with room for one more.
template <class Handle>
class HeldLocks {
  public:
    bool holds(const FileIdentity& file) { return find(file) != nullptr; }
    bool full() { return find(std::nullopt) == nullptr; }
    void keep(const FileIdentity& file, Handle handle) { *find(std::nullopt) = Held{file, handle}; }
    // Takes the handle of the lock of `file` out of the table; false when this
    // run does not hold it.
    bool take(const FileIdentity& file, Handle& handle) {
        Held* held = find(file);
        if (held == nullptr) return false;
        handle = held->handle;
        *held = Held{};
        return true;
    }
    // Takes out the handle of any lock held; false when none is.
    bool takeAny(Handle& handle) {
        for (Held& held : held_) {
            if (!held.file) continue;
            handle = held.handle;
            held = Held{};
            return true;
        }
        return false;
    }

  private:
    struct Held {
        std::optional<FileIdentity> file;  // none in a free slot
        Handle handle{};
    };
    Held* find(const std::optional<FileIdentity>& file) {
        for (Held& held : held_) {
            if (held.file == file) return &held;
        }
        return nullptr;
    }
    Held held_[2];
};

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
