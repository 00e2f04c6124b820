// Small POSIX file helpers shared by the parts of the POSIX host.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/roles/file_system.h"

namespace tw {

inline int fdOf(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// The system's words for errno's `error`.
void describeErrno(int error, char* text, std::size_t room);

// A failure of errno's `error`, told in the system's words.
inline Status posixFailure(int error) {
    return Status::failure(error, describeErrno);
}

// The failure that errno tells of.
inline Status lastError() {
    return posixFailure(errno);
}

// A File of the open descriptor `fd`, which it closes unless `owned` is
// false (standard input).
File posixFile(int fd, bool owned = true);

// Gives the new file `target` the owner, group, permission bits and extended
// attributes of the file `like`, or the ordinary bits where `like` is -1.
Status giveAttributesOf(int target, int like, KeptAttributes& kept);

// What a file is, from what stat said of it.
EntryFacts factsOfStatus(const struct stat& status);

// Opens an existing regular file for reading.  The open itself does not block
// on a FIFO or device, and anything that is not a regular file is refused.
// -1 on failure, with errno telling why; `status` is the file's.
int openRegularFile(const char* hostPath, struct stat& status);

// Puts an open file's contents, or a directory's entries, on disk, through
// the drive's own cache where the host can ask for that.  A file system that
// cannot sync directories counts as done.
Status syncDescriptor(int fd, bool directory);

}  // namespace tw
