// Win32 helpers shared by the Windows host's roles.  Each one that fails
// leaves the reason in GetLastError, for lastFailure to keep.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which they expect included as above.
#include <aclapi.h>
#include <shellapi.h>

#include <cstddef>
#include <cstdint>

#include "platform/roles/file_system.h"
#include "platform/windows/host.h"

namespace tw {

using WidePath = wchar_t[HostPath::kMaxLength + 1];

// Every sharing granted: for looking at a file without disturbing anyone.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The attributes a new file takes over from the file it stands in for.
inline constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                         FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The kept ones of `attributes` as SetFileAttributes takes them: it wants
// FILE_ATTRIBUTE_NORMAL where none is left.
inline DWORD settable(DWORD attributes) {
    attributes &= kKeptAttributes;
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// The error that refuses a device (NUL, CON, COM1, a pipe) where a file is
// wanted: Windows opens a device by its name in any directory, with any
// extension, and has no error code that says so.  Bit 29 marks an
// application's own code.
inline constexpr DWORD kErrorNotAFile = 0x20000001;

// kErrorNotAFile for a handle that is no disk file, else ERROR_ACCESS_DENIED,
// as Windows refuses to read a directory as a file.
DWORD notRegularError(HANDLE handle);

// FormatMessage's text for a Windows error code, without its line end, or
// the text of kErrorNotAFile.
void describeWindowsError(int error, char* text, std::size_t room);

// A failure of the Windows error code `error`, told in the system's words.
inline Status windowsFailure(DWORD error) {
    return Status::failure(static_cast<int>(error), describeWindowsError);
}

// The failure GetLastError tells of.
inline Status lastFailure() {
    return windowsFailure(GetLastError());
}

inline Status statusOf(BOOL succeeded) {
    return succeeded ? Status{} : lastFailure();
}

// Widens a UTF-8 text (a DOS path text, as the command line and the
// environment give it, or a host name) for the W functions.  Fails for an
// empty text, one too long or one that is not UTF-8.
bool widen(const char* text, WidePath& wide);
inline bool widenHost(const HostPath& host, WidePath& wide) {
    return widen(host.c_str(), wide);
}
bool narrowHost(const wchar_t* wide, HostPath& host);

// The name of the file that `path` finally leads to, through symbolic links
// and junctions, normalized (long names, the case they have on disk), or its
// full path when nothing is there yet.
bool finalWidePath(const wchar_t* path, WidePath& target);

// What one ReadFile or WriteFile is asked to move at most.
inline DWORD chunkOf(std::size_t count) {
    constexpr DWORD kMaxChunk = 1U << 30;
    return count < kMaxChunk ? static_cast<DWORD>(count) : kMaxChunk;
}

// How long an open, a move or a replacement that meets another program's
// hold on a file (a sharing conflict: another run replacing it, a virus
// scanner looking at it) is tried again, and the pause between tries.
inline constexpr ULONGLONG kBusyRetryMilliseconds = 2000;
inline constexpr DWORD kBusyPauseMilliseconds = 10;

// CreateFileW of an existing file or directory, tried again for a while
// where another program holds it for a moment without the sharing asked.
HANDLE openShared(const wchar_t* path, DWORD access, DWORD sharing, DWORD flags);

// The key of the update lock of the open file `file`, opened as `path`: its
// volume and final path, case-folded (see lock.cpp), or where Windows tells
// no final path, `path` case-folded.  Never 0.
std::uint64_t lockKeyOf(HANDLE file, const wchar_t* path);

// Opens an existing regular disk file, through symbolic links.  Anything
// else (a directory, NUL, CON, a pipe) is refused with ERROR_ACCESS_DENIED.
HANDLE openRegularFile(const wchar_t* path, DWORD access, DWORD sharing);

// Opens the entry `path` itself, with every sharing granted: a symbolic link
// or a junction there is opened, not followed, and a directory opens too.
// Another reparse point (a compressed, deduplicated or cloud file) is opened
// through the driver that owns it where `access` reads or writes, so that
// its data is the file's.
HANDLE openEntry(const wchar_t* path, DWORD access);

// What an open handle is: a regular disk file, or anything else (a link
// opened itself, a directory, a device, a pipe), and its facts.
EntryFacts factsOf(HANDLE handle);

// What the file or directory a path names is, without keeping it open.
bool informationOf(const wchar_t* path, BY_HANDLE_FILE_INFORMATION& information);

// What tells one file from every other: its volume and its index there.
inline FileIdentity identityFrom(const BY_HANDLE_FILE_INFORMATION& information) {
    return FileIdentity{
        information.dwVolumeSerialNumber,
        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

// The handle for one call on an open file: its own, or for a file opened
// for each call, the file opened again for reading, which fails with
// ERROR_FILE_INVALID where its path leads to another file now.
class CallHandle {
  public:
    explicit CallHandle(const WindowsFile& file);
    ~CallHandle();
    CallHandle(const CallHandle&) = delete;
    CallHandle& operator=(const CallHandle&) = delete;
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
    bool opened_ = false;  // whether it is this call's own, closed with it
};

}  // namespace tw
