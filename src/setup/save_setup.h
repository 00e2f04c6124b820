// Ending an update run: the file on disk is kept as the ".BAK" backup and the
// changed image is sealed and written in its place.  The setup path holds the
// complete old file or the complete new one at every instant.
#pragma once

#include <cstddef>

#include "platform/platform.h"
#include "setup/setup_image.h"

namespace tw {

// A backup path may be four characters longer than its setup path.
inline constexpr std::size_t kMaxBackupPath = kMaxPath + 4;
using BackupPathText = char[kMaxBackupPath + 1];

// The setup path with the extension of its last component replaced by ".BAK"
// (added when it has none); drive and directory are kept as they are.
void makeBackupPath(const char* setupPath, BackupPathText& backupPath);

// Fails when the backup path leads to the setup file itself.
void checkBackupPath(Platform& platform, const char* setupPath, const char* backupPath);

// Stores the data checksum, then the file checksum that covers it.
void sealSetup(SetupImage& image);

// Keeps the file at `setupPath` as its backup, replacing an older backup.
// `locked` tells that this run holds the update lock of the setup file.
// `setupFile` is left holding the host name the setup path finally leads to.
void backupSetup(Platform& platform, const char* setupPath, bool locked, HostPathText& setupFile);
// Seals the image and puts it in place of `setupFile`, the name backupSetup
// found for `setupPath`.  Should the new file not be sure to stay there, the
// old one is put back.
void saveSetup(Platform& platform, SetupImage& image, const char* setupPath, bool locked,
               const HostPathText& setupFile);

}  // namespace tw
