// Small Win32 helpers shared by the parts of the Windows platform.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace tw {

using WidePath = wchar_t[kMaxHostPath + 1];

// Every sharing granted: for looking at a file without disturbing anyone.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Widens a path text (in the ANSI code page, as the command line and the
// environment give it) for the W functions.  False for an empty path or one
// too long for `out`.
bool widenPath(const char* path, WidePath& out);

inline HANDLE handleOf(File file) {
    return reinterpret_cast<HANDLE>(file.handle);
}

inline File fileOf(HANDLE handle) {
    return File{reinterpret_cast<std::intptr_t>(handle)};
}

// The name of the file that `path` finally leads to, through symbolic links
// and junctions, normalized (long names, the case they have on disk), or its
// full path when nothing is there yet.
bool finalWidePath(const char* path, WidePath& target);

// Reads until `count` bytes, the end of the file or an error.
IoResult readFully(HANDLE handle, void* buffer, std::size_t count);

// Writes all `count` bytes unless an error stops it.
IoResult writeFully(HANDLE handle, const void* buffer, std::size_t count);

// Opens an existing regular disk file for reading; others may go on reading
// and writing it meanwhile.  Anything else (a directory, NUL, CON, a pipe) is
// refused.
HANDLE openRegularFile(const wchar_t* path);

// Whether an open handle is a regular file on disk: not a directory, a pipe
// or a device such as NUL or CON.
bool isRegularDiskFile(HANDLE handle);

// What tells one file from every other: its volume and its index there; and
// how many names (hard links) it has.
struct FileIdentity {
    DWORD volume = 0;
    std::uint64_t index = 0;
    DWORD names = 0;
    bool operator==(const FileIdentity& other) const {
        return volume == other.volume && index == other.index;
    }
};

bool identityOf(HANDLE handle, FileIdentity& identity);

// The identity of the file or directory a path names, without keeping it open.
bool identityOf(const wchar_t* path, FileIdentity& identity);

}  // namespace tw
