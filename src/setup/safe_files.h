// Saving files so that a crash or a power cut at any instant leaves each name
// with a complete file: the old one or the new one, never a part of either.
// Written once over the file system's primitives; the hosts supply only
// those.
//
// A new file is written under a temporary name beside the name it is to
// take, "<name>.twtune-XXXXXX", flushed, and then moved into place in one
// step.  The temporary name is unique, so that a run that did not get the
// update lock never removes or overwrites a file that another run is still
// writing.  A run that is killed leaves its temporary file behind, and its
// name tells where it came from: the next run that holds the lock removes it.
#pragma once

#include <cstddef>

#include "shared/file_system.h"

namespace tw {

// A file being written under its temporary name.
struct PendingFile {
    const HostPath* name = nullptr;  // the name it is to take
    HostPath temporary;              // the name it is written under
    File file;
};

// Creates the temporary file for `name` with the attributes of
// the file `attributesOf`, or ordinary ones when that is nullptr.  With
// `removeStale`, the caller holds the update lock, and temporary files of
// `name` that killed runs left are removed first.
bool startFile(FileSystem& files, const HostPath& name, const HostPath* attributesOf,
               bool removeStale, PendingFile& pending);
// Writes all of `bytes`; on failure the temporary file is removed.
bool writeToFile(FileSystem& files, PendingFile& pending, const void* bytes, std::size_t count);
// Flushes and closes the file and moves it to its name, replacing a file
// there when `replace` says so.  The directory is not flushed yet.  On
// failure the temporary file is removed.
bool finishFile(FileSystem& files, PendingFile& pending, bool replace);
// Closes and removes a file that is not wanted.
void abandonFile(FileSystem& files, PendingFile& pending);

// Makes the host name `copy`, which must not exist, a complete copy of the
// file `original` that survives a power cut: a further name of it, or a
// flushed copy where the file system has no such names.  With `removeStale`
// as for startFile.
bool keepCopy(FileSystem& files, const HostPath& original, const HostPath& copy, bool removeStale);

// Puts a copy of the file `source` in place of the file `target`, flushed
// with its directory.
bool restoreFile(FileSystem& files, const HostPath& source, const HostPath& target);

}  // namespace tw
