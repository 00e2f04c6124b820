// The update lock: a named mutex for the setup file, so that runs that change
// one file take turns.  No lock file is made.
//
// A byte-range lock on the setup file itself would need a handle kept open on
// it, and Windows does not let a file that anyone holds open be replaced, so
// the save would refuse itself.  The mutex is named after the file's identity
// (volume serial number and file index), which every name of the file shares.
// Windows lets a mutex go when its holder ends, even one that crashed.
#include "platform/windows_io.h"
#include "platform/windows_platform.h"

namespace tw {

namespace {

constexpr wchar_t kNamePrefix[] = L"Global\\twtune-update-";
constexpr std::size_t kNameSize = 64;

wchar_t* appendHex(wchar_t* out, std::uint64_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        *out++ = L"0123456789ABCDEF"[(value >> shift) & 0xF];
    }
    return out;
}

// The lock's name for one file.  In the global namespace, so that runs in
// other sessions (a scheduled task, a service) take turns as well.
void nameFor(const FileIdentity& identity, wchar_t (&name)[kNameSize]) {
    wchar_t* out = name;
    for (const wchar_t* in = kNamePrefix; *in != L'\0';) *out++ = *in++;
    out = appendHex(out, identity.volume, 8);
    *out++ = L'-';
    out = appendHex(out, identity.index, 16);
    *out = L'\0';
}

HANDLE mutexFor(const FileIdentity& identity) {
    wchar_t name[kNameSize];
    nameFor(identity, name);
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (mutex != nullptr || GetLastError() != ERROR_ACCESS_DENIED) return mutex;
    // Made by a run of another user: waiting on it is still allowed.
    return OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name);
}

// The identity of the regular file a path names; false for anything else.
bool identityOfRegularFile(const wchar_t* path, FileIdentity& identity) {
    const HANDLE handle = CreateFileW(path, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = isRegularDiskFile(handle) && identityOf(handle, identity);
    CloseHandle(handle);
    return known;
}

DWORD millisecondsUntil(ULONGLONG deadline) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return 0;
    const ULONGLONG left = deadline - now;
    return left < INFINITE ? static_cast<DWORD>(left) : INFINITE - 1;
}

}  // namespace

LockResult WindowsPlatform::lockForUpdate(const char* path, unsigned long waitSeconds) {
    WidePath wide;
    if (!widenPath(path, wide)) return LockResult::NoFile;
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG{waitSeconds} * 1000;
    for (;;) {
        FileIdentity wanted;
        if (!identityOfRegularFile(wide, wanted)) return LockResult::NoFile;
        HeldLock* freeSlot = nullptr;
        for (HeldLock& lock : locks_) {
            // This run already holds it.
            if (lock.mutex != nullptr && lock.volume == wanted.volume &&
                lock.index == wanted.index) {
                return LockResult::Locked;
            }
            if (lock.mutex == nullptr && freeSlot == nullptr) freeSlot = &lock;
        }
        const HANDLE mutex = freeSlot != nullptr ? mutexFor(wanted) : nullptr;
        if (mutex == nullptr) return LockResult::NoFile;
        const DWORD waited = WaitForSingleObject(mutex, millisecondsUntil(deadline));
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
            CloseHandle(mutex);
            return waited == WAIT_TIMEOUT ? LockResult::TimedOut : LockResult::NoFile;
        }
        // The run that held the lock may have put a new file in place of the
        // one locked here; then the new one is the one to lock.
        FileIdentity current;
        if (identityOf(wide, current) && current == wanted) {
            *freeSlot = HeldLock{mutex, wanted.volume, wanted.index};
            return LockResult::Locked;
        }
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        if (GetTickCount64() >= deadline) return LockResult::TimedOut;
    }
}

}  // namespace tw
