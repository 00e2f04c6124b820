// The update lock: a named mutex for the setup file, so that runs that change
// one file take turns.  No lock file is made.
//
// A byte-range lock on the setup file itself would need a handle kept open on
// it, and Windows does not let a file that anyone holds open be replaced, so
// the save would refuse itself.  The mutex is named after the file's identity
// (volume serial number and file index), which every name of the file shares,
// as the run found it when it opened the file.  Windows lets a mutex go when
// its holder ends, even one that crashed.
#include <cwchar>

#include "platform/windows/host.h"
#include "platform/windows/io.h"

namespace tw {

namespace {

constexpr std::size_t kNameSize = 64;

HANDLE mutexFor(const FileIdentity& identity) {
    // In the global namespace, so that runs in other sessions (a scheduled
    // task, a service) take turns as well.
    wchar_t name[kNameSize];
    std::swprintf(name, kNameSize, L"Global\\twtune-update-%08llX-%016llX",
                  static_cast<unsigned long long>(identity.volume),
                  static_cast<unsigned long long>(identity.index));
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (mutex != nullptr || GetLastError() != ERROR_ACCESS_DENIED) return mutex;
    // Made by a run of another user: waiting on it is still allowed.
    return OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name);
}

}  // namespace

WindowsUpdateLock::~WindowsUpdateLock() {
    // Windows would let the locks go when the process ends anyway, but only at
    // its own pace; the next run need not wait for that.
    for (HANDLE mutex = nullptr; held_.takeAny(mutex);) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
}

LockAttempt WindowsUpdateLock::tryLock(File& file, const FileIdentity& identity) {
    // The mutex is found by the identity alone: the file need not be open.
    if (!file) return LockAttempt::NoFile;
    if (held_.holds(identity)) return LockAttempt::Locked;
    const HANDLE mutex = held_.full() ? nullptr : mutexFor(identity);
    if (mutex == nullptr) return LockAttempt::NoFile;
    const DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        held_.keep(identity, mutex);
        return LockAttempt::Locked;
    }
    CloseHandle(mutex);
    return waited == WAIT_TIMEOUT ? LockAttempt::Busy : LockAttempt::NoFile;
}

void WindowsUpdateLock::release(const FileIdentity& locked) {
    HANDLE mutex = nullptr;
    if (!held_.take(locked, mutex)) return;
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

std::uint64_t WindowsUpdateLock::milliseconds() {
    return GetTickCount64();
}

void WindowsUpdateLock::pause(unsigned milliseconds) {
    Sleep(milliseconds);
}

}  // namespace tw
