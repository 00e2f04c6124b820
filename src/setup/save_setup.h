// Ending an update run: the file on disk is kept as the ".BAK" backup and the
// changed image is sealed and written in its place.  The setup path holds the
// complete old file or the complete new one at every instant.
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

// Keeps the setup file as its backup, replacing an older backup.  `locked`
// tells that this run holds the update lock of the setup file.  `setupFile`
// is left holding the host name the setup path finally leads to.
void backupSetup(Console& console, FileSystem& files, SetupPaths& paths, bool locked,
                 HostPath& setupFile);
// Seals the image and puts it in place of `setupFile`, the name backupSetup
// found for the setup path.  Should the new file not be sure to stay there,
// the old one is put back.
void saveSetup(Console& console, FileSystem& files, SetupImage& image, const SetupPaths& paths,
               bool locked, const HostPath& setupFile);

}  // namespace tw
