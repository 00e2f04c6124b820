// The update lock: a named mutex for the setup file's name, so that runs that
// change one file take turns.  No lock file is made.
//
// A byte-range lock on the setup file itself would need a handle kept open on
// it, and Windows does not let a file that anyone holds open be replaced, so
// the save would refuse itself.  Nor can the mutex be named after the file's
// identity: a save puts a new file in place of the old one, and a run that
// came after it would lock the new file while the saving run still works.
// The file's name stays: the mutex is named after the volume and the final
// path of the file as Windows resolves it (long names, links followed),
// folded to upper case as Windows matches names, so that every spelling of
// the path takes the same lock.  Windows lets a mutex go when its holder
// ends, even one that crashed.
#include <cwchar>

#include "platform/windows/host.h"
#include "platform/windows/io.h"

namespace tw {

namespace {

constexpr std::size_t kNameSize = 64;

// FNV-1a, 64 bits: the mutex name has no room for a whole path.  Two names
// that met in it would only take turns.
constexpr std::uint64_t kHashStart = 0xCBF29CE484222325ULL;
constexpr std::uint64_t kHashPrime = 0x100000001B3ULL;

std::uint64_t hashed(std::uint64_t hash, const void* bytes, std::size_t count) {
    for (std::size_t at = 0; at < count; ++at) {
        hash ^= static_cast<const unsigned char*>(bytes)[at];
        hash *= kHashPrime;
    }
    return hash;
}

HANDLE mutexFor(std::uint64_t key) {
    // In the global namespace, so that runs in other sessions (a scheduled
    // task, a service) take turns as well.
    wchar_t name[kNameSize];
    std::swprintf(name, kNameSize, L"Global\\twtune-update-%016llX",
                  static_cast<unsigned long long>(key));
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (mutex != nullptr || GetLastError() != ERROR_ACCESS_DENIED) return mutex;
    // Made by a run of another user: waiting on it is still allowed.
    return OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name);
}

}  // namespace

bool lockKeyOf(HANDLE file, std::uint64_t& key) {
    BY_HANDLE_FILE_INFORMATION information;
    WidePath path;
    const DWORD length = GetFinalPathNameByHandleW(file, path, HostPath::kMaxLength + 1,
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_NONE);
    if (length == 0 || length > HostPath::kMaxLength ||
        !GetFileInformationByHandle(file, &information)) {
        return false;
    }
    CharUpperBuffW(path, length);
    key = hashed(kHashStart, &information.dwVolumeSerialNumber,
                 sizeof information.dwVolumeSerialNumber);
    key = hashed(key, path, length * sizeof(wchar_t));
    // 0 marks a free slot of the held locks.
    if (key == 0) key = 1;
    return true;
}

WindowsUpdateLock::~WindowsUpdateLock() {
    // Windows would let the locks go when the process ends anyway, but only at
    // its own pace; the next run need not wait for that.
    for (HANDLE mutex = nullptr; held_.takeAny(mutex);) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
}

LockAttempt WindowsUpdateLock::tryLock(File& file, const FileIdentity& /*identity*/) {
    // The mutex is found by the name alone: the file need not be open.
    if (!file) return LockAttempt::NoFile;
    const auto& opened = *reinterpret_cast<const WindowsFile*>(file.handle());
    std::uint64_t key = opened.lockKey;
    if (key == 0 && (opened.reopened() || !lockKeyOf(opened.handle, key))) {
        return LockAttempt::NoFile;
    }
    if (held_.holds(key)) return LockAttempt::Locked;
    const HANDLE mutex = held_.full() ? nullptr : mutexFor(key);
    if (mutex == nullptr) return LockAttempt::NoFile;
    const DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        held_.keep(key, mutex);
        return LockAttempt::Locked;
    }
    CloseHandle(mutex);
    return waited == WAIT_TIMEOUT ? LockAttempt::Busy : LockAttempt::NoFile;
}

void WindowsUpdateLock::release(const FileIdentity& /*locked*/) {}

std::uint64_t WindowsUpdateLock::milliseconds() {
    return GetTickCount64();
}

void WindowsUpdateLock::pause(unsigned milliseconds) {
    Sleep(milliseconds);
}

}  // namespace tw
