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

std::uint64_t lockKeyOf(HANDLE file, const wchar_t* path) {
    BY_HANDLE_FILE_INFORMATION information;
    WidePath name;
    DWORD length = GetFinalPathNameByHandleW(file, name, HostPath::kMaxLength + 1,
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_NONE);
    std::uint64_t key = kHashStart;
    if (length > 0 && length <= HostPath::kMaxLength &&
        GetFileInformationByHandle(file, &information)) {
        key =
            hashed(key, &information.dwVolumeSerialNumber, sizeof information.dwVolumeSerialNumber);
    } else {
        length = static_cast<DWORD>(std::wcslen(path));
        std::wmemcpy(name, path, length);
    }
    CharUpperBuffW(name, length);
    key = hashed(key, name, length * sizeof(wchar_t));
    // 0 marks a free slot of the held locks.
    return key != 0 ? key : 1;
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
    const std::uint64_t key =
        opened.lockKey != 0 ? opened.lockKey : lockKeyOf(opened.handle, opened.path.c_str());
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
