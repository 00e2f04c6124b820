// Small POSIX file helpers shared by the parts of the POSIX platform.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace tw {

// Reads until `count` bytes, the end of the file or an error; retries after
// signals and short reads.
IoResult readFully(int fd, void* buffer, std::size_t count);

// Writes all `count` bytes unless an error stops it; retries after signals and
// short writes, and waits while a non-blocking descriptor is full.
IoResult writeFully(int fd, const void* buffer, std::size_t count);

// Opens an existing regular file for reading.  The open itself does not block
// on a FIFO or device, and anything that is not a regular file is refused.
// -1 on failure.
int openRegularFile(const char* hostPath);

// Gives a descriptor opened non-blocking back its ordinary blocking reads and
// writes, and checks that it is a regular file; closes it and gives -1 if not.
int keepIfRegular(int fd);

// Renames `from` to `to` unless `to` exists, where the file system can tell;
// elsewhere the caller checks first that `to` does not exist.
bool renameWithoutReplacing(const char* from, const char* to);

// Puts a directory's entries (a new, renamed or linked name) on disk.  A file
// system that cannot sync directories counts as done.
bool syncDirectory(const char* hostDirectory);

// The same for the directory that holds `hostPath`.
bool syncDirectoryOf(const char* hostPath);

}  // namespace tw
