// The POSIX host's directories, as case-blind name lookups read them, and the
// path arithmetic that the POSIX host needs on the host names it made.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/case_blind_names.h"

namespace tw {

// Calls `visit` with the name of each entry of the open directory `fd`, read
// from where it stands, until it returns true; false when the directory
// cannot be read.  On Linux the entries are read straight into a buffer on
// the stack: readdir would take 32 KiB from the heap, and give it back, for
// every scan.
template <class Visit>
bool visitEntriesOf(int fd, Visit visit) {
#ifdef __linux__
    alignas(dirent64) char entries[4096];
    ssize_t got;
    while ((got = getdents64(fd, entries, sizeof entries)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            if (visit(entry->d_name)) return true;
            at += entry->d_reclen;
        }
    }
    return got == 0;
#else
    const int copy = dup(fd);
    DIR* stream = copy < 0 ? nullptr : fdopendir(copy);
    if (stream == nullptr) {
        if (copy >= 0) close(copy);
        return false;
    }
    while (const dirent* entry = readdir(stream)) {
        if (visit(entry->d_name)) break;
    }
    closedir(stream);
    return true;
#endif
}

// The same for the directory named `directory`.
template <class Visit>
bool visitEntries(const char* directory, Visit visit) {
    // With opendir's own flags: the run's calls to the system stay as they were.
    const int fd = open(directory, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_DIRECTORY);
    if (fd < 0) return false;
    const bool read = visitEntriesOf(fd, visit);
    close(fd);
    return read;
}

class PosixDirectoryEntries final : public DirectoryEntries {
  public:
    bool exists(const char* path) override {
        struct stat status;
        return lstat(path, &status) == 0;
    }
    void visitNames(const char* directory, EntryVisitor visit) override {
        visitEntries(directory, [&](const char* name) { return visit(name); });
    }
};

// Follows symbolic links from `hostPath` to the name that finally holds the
// file (or would hold it, when the last link dangles or nothing is there).
// False when the links loop or cannot be read.
bool followLinks(const char* hostPath, NameBuffer& target);

// The directory part of a host path: "." when it has none, "/" for the root.
void directoryOf(const char* hostPath, NameBuffer& directory);

// The last component of a host path.
const char* lastComponent(const char* hostPath);

}  // namespace tw
