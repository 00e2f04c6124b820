// How DOS-style path texts become names on a POSIX file system, and the path
// arithmetic that the POSIX host needs on the host names it made.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "shared/host_path.h"

namespace tw {

using NameBuffer = HostPath::Buffer;

// Turns a DOS path text into a host path.  "\" and "/" both separate
// components; a leading separator means the root, otherwise the current
// directory.  Empty components are skipped, "." and ".." kept as they are.
// Each other component takes the name of the entry that settleTypedPath chose
// for it, else of the directory entry that matches it exactly, else of the
// first entry that matches it without regard to ASCII case, else stays as
// written (so a name about to be created keeps the spelling it was given).
// A drive prefix such as "C:" is an ordinary name.  False for an empty path
// or one too long for `out`.
bool resolveHostPath(const char* dosPath, NameBuffer& out);

// Settles which entries a path as the user typed it (before it was put in
// upper case) means, where a component matches several directory entries
// without regard to case: the one spelled exactly as typed, which
// resolveHostPath then gives for that component however it is spelled, for
// the rest of the process.  False when none of several is spelled so; their
// names are then listed in `candidates` (`room` bytes, ", " between names).
bool settleTypedPath(const char* typedPath, char* candidates, std::size_t room);

// Calls `visit` with the open directory and the name of each of its entries
// until it returns true; false when the directory cannot be read.  On Linux
// the entries are read straight into a buffer on the stack: opendir would take
// 32 KiB from the heap, and give it back, for every scan.
template <class Visit>
bool visitEntries(const char* directory, Visit visit) {
#ifdef __linux__
    // With opendir's own flags: the run's calls to the system stay as they were.
    const int fd = open(directory, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_DIRECTORY);
    if (fd < 0) return false;
    alignas(dirent64) char entries[4096];
    for (ssize_t got; (got = getdents64(fd, entries, sizeof entries)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            if (visit(fd, entry->d_name)) {
                close(fd);
                return true;
            }
            at += entry->d_reclen;
        }
    }
    close(fd);
#else
    DIR* stream = opendir(directory);
    if (stream == nullptr) return false;
    while (const dirent* entry = readdir(stream)) {
        if (visit(dirfd(stream), entry->d_name)) break;
    }
    closedir(stream);
#endif
    return true;
}

// Follows symbolic links from `hostPath` to the name that finally holds the
// file (or would hold it, when the last link dangles or nothing is there).
// False when the links loop or cannot be read.
bool followLinks(const char* hostPath, NameBuffer& target);

// The directory part of a host path: "." when it has none, "/" for the root.
void directoryOf(const char* hostPath, NameBuffer& directory);

// The last component of a host path.
const char* lastComponent(const char* hostPath);

}  // namespace tw
