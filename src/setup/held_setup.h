// The setup file as a run holds it, from the moment its path is settled to
// the end of the run: the directory that holds its name, held open, and the
// file itself, open for reading.  The update lock is taken on that open file,
// the image is read from it, and the backup and the new file are made in the
// directory held, so that every step works on the one file that was found
// first, whatever happens meanwhile to the names on its path.
#pragma once

#include <memory>

#include "platform/roles/file_system.h"

namespace tw {

struct HeldSetup {
    // The directory of the setup path's own entry, where the backup is kept.
    std::unique_ptr<Directory> pathDirectory;
    // Where the setup path is a symbolic link, the directory of the file it
    // leads to, where the new file is written so that the link stays one;
    // else none, and the file is in pathDirectory.
    std::unique_ptr<Directory> fileDirectory;
    HostPath pathName;   // the setup path's entry in pathDirectory
    HostPath fileName;   // the file's entry in directory()
    HostPath pathHost;   // the host path of the setup path's entry, for messages
    HostPath fileHost;   // the host path of the file, for messages
    File file;           // open for reading; none when it could not be opened
    Status openFailure;  // why it could not be opened
    EntryFacts facts;    // the open file's

    Directory& directory() { return fileDirectory ? *fileDirectory : *pathDirectory; }
    // Whether the file's name still leads to the file held open.
    bool stillNamed();
    // Opens the file of the name again, after another run put a new file in
    // place of the one held.
    void reopen();
};

// Holds the setup file at the DOS path `path`, whose host name is `host`.
// Fails with "Can't locate setup file" when nothing of that name exists; a
// name that exists but cannot be opened as a regular file leaves `file` empty
// and the reason in `openFailure`, for the read to report.
void holdSetupFile(FileSystem& files, const char* path, const HostPath& host, HeldSetup& held);

}  // namespace tw
