// The backup of a setup file: its path as messages show it, and the entry it
// is kept in, beside the setup path's own.
#pragma once

#include <cstddef>

#include "platform/roles/file_system.h"
#include "setup/held_setup.h"

namespace tw {

// A backup path may be four characters longer than its setup path.
inline constexpr std::size_t kMaxBackupPath = kMaxPath + 4;
using BackupPathText = char[kMaxBackupPath + 1];

// The setup path with the extension of its last component replaced by ".BAK"
// (added when it has none); drive, directory and leading blanks are kept as
// they are, since the host opens the path with them.
void makeBackupPath(const char* setupPath, BackupPathText& backupPath);

// The backup of a held setup file: its path as messages show it, and its
// entry beside the setup path's own, in the directory held.
struct BackupName {
    BackupPathText shown = {};
    HostPath name;
    HostPath host;     // its host path, for messages
    EntryFacts facts;  // what is there now
};

// Names the backup of the setup file at `setupPath`, held in `held`: the
// setup file's own name with ".BAK", or ".bak" where that name is all in
// lower case.  Where names differ only in case and no entry is spelled so,
// an entry spelled otherwise is the backup only when no other setup file of
// the directory would have that spelling for its own; fails where several
// such entries answer.
void nameBackup(FileSystem& files, const char* setupPath, HeldSetup& held, BackupName& backup);

// The host path of the entry `name` beside the setup path's own entry, for
// messages.
void hostPathBeside(const HeldSetup& held, const HostPath& name, HostPath& host);

// Fails when the backup would take the place of the setup file itself.
void checkBackupPath(const char* setupPath, HeldSetup& held, const BackupName& backup);

// Whether the backup is a further name (a hard link) of the setup file, so
// that replacing it leaves that file in its place.  A run killed between
// keeping its backup and replacing the setup file leaves its backup so.
bool isFurtherName(const HeldSetup& held, const BackupName& backup);

}  // namespace tw
