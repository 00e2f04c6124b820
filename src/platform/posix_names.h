// How DOS-style path texts become names on a POSIX file system, and the path
// arithmetic that the POSIX platform needs on the host names it made.
#pragma once

#include "platform/platform.h"

namespace tw {

using HostPath = char[kMaxHostPath + 1];

// Turns a DOS path text into a host path.  "\" and "/" both separate
// components; a leading separator means the root, otherwise the current
// directory.  Empty components are skipped, "." and ".." kept as they are.
// Each other component takes the name of the entry that settleTypedPath chose
// for it, else of the directory entry that matches it exactly, else of the
// first entry that matches it without regard to ASCII case, else stays as
// written (so a name about to be created keeps the spelling it was given).
// A drive prefix such as "C:" is an ordinary name.  False for an empty path
// or one too long for `out`.
bool resolveHostPath(const char* dosPath, HostPath& out);

// Settles which entries a path as the user typed it (before it was put in
// upper case) means, where a component matches several directory entries
// without regard to case: the one spelled exactly as typed, which
// resolveHostPath then gives for that component however it is spelled, for
// the rest of the process.  False when none of several is spelled so; their
// names are then listed in `candidates` (`room` bytes, ", " between names).
bool settleTypedPath(const char* typedPath, char* candidates, std::size_t room);

// Follows symbolic links from `hostPath` to the name that finally holds the
// file (or would hold it, when the last link dangles or nothing is there).
// False when the links loop or cannot be read.
bool followLinks(const char* hostPath, HostPath& target);

// The directory part of a host path: "." when it has none, "/" for the root.
void directoryOf(const char* hostPath, HostPath& directory);

// The last component of a host path.
const char* lastComponent(const char* hostPath);

}  // namespace tw
