// Saving files so that a crash or a power cut at any instant leaves each name
// with a complete file: the old one or the new one, never a part of either.
// Written once over a held directory's primitives; the hosts supply only
// those.
//
// A new file is written under a temporary name beside the name it is to
// take, "<name>.twtune-XXXXXX", flushed, and then moved into place in one
// step.  A backup being made has a name of its own kind, "<setup file's
// name>.twtune-bak-XXXXXX", as has an old backup kept aside as a copy once
// the copy is complete, ".twtune-old-XXXXXX".  Earlier generations of the
// backup have theirs too: a copy of one on its way to the next generation's
// name, ".twtune-gen-XXXXXX"; a complete old generation 07 kept aside,
// ".twtune-o07-XXXXXX"; and the empty mark that generation 07 did not
// exist before the save made it, ".twtune-m07-XXXXXX".  The temporary name is
// unique, so that a run that did not get the update lock never removes or
// overwrites a file that another run is still writing.  A run that is killed
// leaves its temporary files behind, and their names tell whose they are and
// what they were: the next run that holds the lock deals with them (see
// save_recovery.h).
//
// Each step returns the host's status; on failure it has removed what it
// made, so the caller has only to say so.
#pragma once

#include <cstddef>

#include "platform/roles/file_system.h"

namespace tw {

// The kinds of temporary file: a new file on its way to its name, a backup
// being made (or, swapped, the old one), a complete copy of the old backup
// kept aside; a generation being made, an old generation kept aside, and
// the mark of a generation that was missing.  The last two carry the number
// of their generation (see generationOf).
enum class TemporaryKind {
    NewFile,
    Backup,
    KeptBackup,
    GenerationCopy,
    KeptGeneration,
    MissingGeneration
};

// A file being written under its temporary name in a held directory.
struct PendingFile {
    Directory* directory = nullptr;
    const char* name = nullptr;  // the name it is to take
    HostPath temporary;          // the name it is written under
    File file;
    KeptAttributes kept;  // what of the attributes it was to have it has
};

// Calls `visit` with the name and kind of each temporary file named after
// `owner` in `directory`, in one listing: regular files only, never what a
// symbolic link of such a name leads to.  Fails when the directory cannot be
// read.
using TemporaryVisitor = void (*)(void* context, const char* name, TemporaryKind kind);
Status visitTemporaries(Directory& directory, const char* owner, TemporaryVisitor visit,
                        void* context);

// Creates a temporary file of the kind `kind` for `name` in `directory`;
// `generation` is the number of the generation it stands for, if any.
Status startFile(FileSystem& files, Directory& directory, const char* name, TemporaryKind kind,
                 PendingFile& pending, int generation = 0);

// The number of the generation that a temporary name of the kind
// KeptGeneration or MissingGeneration stands for; 0 for other names.
int generationOf(const char* name);
// Writes all of `bytes`; on failure the temporary file is removed.
Status writeToFile(PendingFile& pending, const void* bytes, std::size_t count);
// Gives the written file the attributes of the open file `attributesOf`
// (ordinary ones when that is nullptr), which a write must not clear, then
// flushes and closes it; on failure the temporary file is removed.
Status finishFile(PendingFile& pending, const File* attributesOf);
// Moves the flushed file to its name, replacing a file there.  The directory
// is not flushed yet.  On failure the temporary file is removed.
Status placeFile(PendingFile& pending);

// Makes a complete copy of the file `original` of `from` under a temporary
// name of the kind `kind` (a backup's, or a generation's) of `owner` in
// `to`, given in `staged`, its contents on disk: a further name of the file
// (`linked`), or a flushed copy where the file system has no such names.
// The directory is not flushed.
Status stageCopy(FileSystem& files, Directory& from, const char* original, Directory& to,
                 const char* owner, HostPath& staged, bool& linked,
                 TemporaryKind kind = TemporaryKind::Backup);

// Gives the complete copy `staged` of an old backup, made by stageCopy, the
// kept backup's temporary name, in `kept`; or, of an old generation
// `generation`, staged as a generation's copy, the kept generation's.
Status markKept(Directory& directory, const HostPath& staged, HostPath& kept, int generation = 0);

// Puts a copy of the file `source` of `from` in place of the file `target` of
// `to`, flushed with its directory.
Status restoreFile(FileSystem& files, Directory& from, const char* source, Directory& to,
                   const char* target);

}  // namespace tw
