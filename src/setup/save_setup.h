// Ending an update run: the file on disk is kept as the ".BAK" backup and the
// changed image is sealed and written in its place.  The setup path holds the
// complete old file or the complete new one at every instant, and the backup
// path the old backup or the new one.  A run that fails leaves both as they
// were.
#pragma once

#include <cstddef>

#include "setup/setup_image.h"
#include "shared/console.h"
#include "shared/file_system.h"

namespace tw {

// A backup path may be four characters longer than its setup path.
inline constexpr std::size_t kMaxBackupPath = kMaxPath + 4;
using BackupPathText = char[kMaxBackupPath + 1];

// The setup path with the extension of its last component replaced by ".BAK"
// (added when it has none); drive and directory are kept as they are.
void makeBackupPath(const char* setupPath, BackupPathText& backupPath);

// The names a save works with: the setup file's and its backup's, as shown
// in messages and as the host names them.
struct SetupPaths {
    const char* setup = nullptr;
    const HostPath* setupHost = nullptr;
    BackupPathText backup = {};
    HostPath backupHost;  // empty when the host has no name for it
};

// The setup path `setup` (whose host name is `setupHost`, which must outlive
// the result) with its backup's path and host name.
SetupPaths setupPaths(FileSystem& files, const char* setup, const HostPath& setupHost);

// Fails when the backup path leads to the setup file itself.
void checkBackupPath(FileSystem& files, const SetupPaths& paths);

// Stores the data checksum, then the file checksum that covers it.
void sealSetup(SetupImage& image);

// What backupSetup did, for saveSetup to finish or undo.
struct Backup {
    HostPath setupFile;  // the name the setup path finally leads to
    // The old backup's entry, kept under a temporary name until the new
    // setup file is sure to stay; empty when there was none to keep.
    HostPath oldBackup;
    bool hadBackup = false;  // whether anything was at the backup path
    EntryFacts setupFacts;   // the setup file's, as it was
};

// Keeps the setup file as its backup, replacing an older backup in one step.
// `locked` tells that this run holds the update lock of the setup file.
void backupSetup(Console& console, FileSystem& files, SetupPaths& paths, bool locked,
                 Backup& backup);
// Seals the image and puts it in place of the setup file.  Should that fail,
// or the new file not be sure to stay, the old file and the old backup are
// put back.
void saveSetup(Console& console, FileSystem& files, SetupImage& image, const SetupPaths& paths,
               bool locked, Backup& backup);

}  // namespace tw
