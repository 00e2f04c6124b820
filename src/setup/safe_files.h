// Saving files so that a crash or a power cut at any instant leaves each name
// with a complete file: the old one or the new one, never a part of either.
// Written once over a held directory's primitives; the hosts supply only
// those.
//
// A new file is written under a temporary name beside the name it is to
// take, "<name>.twtune-XXXXXX", flushed, and then moved into place in one
// step.  The temporary name is unique, so that a run that did not get the
// update lock never removes or overwrites a file that another run is still
// writing.  A run that is killed leaves its temporary file behind, and its
// name tells where it came from: the next run that holds the lock removes it.
//
// Each step returns the host's status; on failure it has removed what it
// made, so the caller has only to say so.
#pragma once

#include <cstddef>

#include "platform/roles/file_system.h"

namespace tw {

// A file being written under its temporary name in a held directory.
struct PendingFile {
    Directory* directory = nullptr;
    const char* name = nullptr;  // the name it is to take
    HostPath temporary;          // the name it is written under
    File file;
    bool ownerKept = true;  // whether it has the owner and group it was to have
};

// Removes the temporary files of each of `names` (up to two; the second may
// be nullptr) that killed runs left in `directory`.  Only for a caller that
// holds the update lock, since only such a run makes them: every one found is
// then stale.  What cannot be removed stays.
void removeStaleTemporaries(Directory& directory, const char* name, const char* otherName);

// Creates the temporary file for `name` in `directory` with the attributes of
// the open file `attributesOf`, or ordinary ones when that is nullptr.
Status startFile(FileSystem& files, Directory& directory, const char* name,
                 const File* attributesOf, PendingFile& pending);
// Writes all of `bytes`; on failure the temporary file is removed.
Status writeToFile(PendingFile& pending, const void* bytes, std::size_t count);
// Flushes and closes the file; on failure the temporary file is removed.
Status flushFile(PendingFile& pending);
// Moves the flushed file to its name, replacing a file there.  The directory
// is not flushed yet.  On failure the temporary file is removed.
Status placeFile(PendingFile& pending);

// Makes a complete copy of the file `original` of `from` under a temporary
// name of `name` in `to`, given in `staged`, its contents on disk: a further
// name of the file, or a flushed copy where the file system has no such
// names.  The directory is not flushed.
Status stageCopy(FileSystem& files, Directory& from, const char* original, Directory& to,
                 const char* name, HostPath& staged);

// Puts a copy of the file `source` of `from` in place of the file `target` of
// `to`, flushed with its directory.
Status restoreFile(FileSystem& files, Directory& from, const char* source, Directory& to,
                   const char* target);

}  // namespace tw
