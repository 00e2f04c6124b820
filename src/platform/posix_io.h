// Small POSIX file helpers shared by the parts of the POSIX host.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "shared/host_path.h"

namespace tw {

inline int fdOf(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// The failure that errno tells of.
inline Status lastError() {
    return Status::failure(errno);
}

inline bool sameInode(const struct stat& first, const struct stat& second) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Opens an existing regular file for reading.  The open itself does not block
// on a FIFO or device, and anything that is not a regular file is refused.
// -1 on failure, with errno telling why; `status` is the file's.
int openRegularFile(const char* hostPath, struct stat& status);

// Renames `from` to `to` unless `to` exists, where the file system can tell;
// elsewhere the caller checks first that `to` does not exist.
bool renameWithoutReplacing(const char* from, const char* to);

// Puts the entries of the directory that holds `hostPath` (a new, renamed or
// linked name) on disk.  A file system that cannot sync directories counts as
// done.
Status syncDirectoryOf(const char* hostPath);

}  // namespace tw
