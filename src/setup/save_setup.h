// Ending an update run: the file on disk is kept as the ".BAK" backup and the
// changed image is sealed and written in its place.  The setup path holds the
// complete old file or the complete new one at every instant, and the backup
// path the old backup or the new one.  A run that fails leaves both as they
// were.
#pragma once

#include <cstddef>

#include "platform/roles/console.h"
#include "platform/roles/file_system.h"
#include "setup/held_setup.h"
#include "setup/setup_image.h"

namespace tw {

// A backup path may be four characters longer than its setup path.
inline constexpr std::size_t kMaxBackupPath = kMaxPath + 4;
using BackupPathText = char[kMaxBackupPath + 1];

// The setup path with the extension of its last component replaced by ".BAK"
// (added when it has none); drive and directory are kept as they are.
void makeBackupPath(const char* setupPath, BackupPathText& backupPath);

// The backup of a held setup file: its path as messages show it, and its
// entry beside the setup path's own, in the directory held.
struct BackupName {
    BackupPathText shown = {};
    HostPath name;
    HostPath host;     // its host path, for messages
    EntryFacts facts;  // what is there now
};

// Names the backup of the setup file at `setupPath`, held in `held`.  Where
// names differ only in case, the backup is the entry spelled as the setup
// file's own is, else the one entry that answers to it; fails where several
// answer and none is spelled so.
void nameBackup(FileSystem& files, const char* setupPath, HeldSetup& held, BackupName& backup);

// Fails when the backup would take the place of the setup file itself.
void checkBackupPath(const char* setupPath, HeldSetup& held, const BackupName& backup);

// Stores the data checksum, then the file checksum that covers it.
void sealSetup(SetupImage& image);

// The whole save, in one step for the caller: keeps the setup file as its
// backup ("Old setup saved in"), then seals the image and puts it in place of
// the setup file ("Writing file").  Should any step fail, or the name no
// longer lead to the file held, the old file and the old backup are put back
// before the failure is reported.  `locked` tells that this run holds the
// update lock of the setup file, so that files left by killed runs may go.
void saveSetupFile(Console& console, FileSystem& files, SetupImage& image, const char* setupPath,
                   HeldSetup& held, BackupName& backup, bool locked);

}  // namespace tw
