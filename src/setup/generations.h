// Earlier generations of the backup: SETUP.B01, the setup before the one in
// SETUP.BAK, to SETUP.B99, named after the backup in its spelling.  A save
// that keeps N of them shifts them by one, within its own crash-safe steps:
// each old generation that is replaced is kept aside, complete, under a
// temporary name that tells its number, and the mark of a generation that
// did not exist is made before it is, until the new setup file stands; a
// failure puts them all back, and the next locked run after a killed one
// does the same where the killed run's new file never took its place (see
// save_recovery.h).
#pragma once

#include <string>
#include <vector>

#include "platform/roles/file_system.h"
#include "setup/backup_name.h"

namespace tw {

inline constexpr int kMaxKeep = 99;

// One generation's name: as messages show it and as the directory holds it.
struct GenerationName {
    BackupPathText shown = {};
    HostPath name;
};

// Generation `number` (1 to 99) of `backup`: the backup's name with the last
// two letters of its extension replaced by the number, "SETUP.B01", in the
// case the backup is spelled in.
void nameGeneration(const BackupName& backup, int number, GenerationName& generation);

// What a save did to the generations, for a failure to undo it and for
// success to finish it.
struct GenerationShift {
    struct Changed {
        int number;
        HostPath aside;  // the old generation kept aside, or the mark that there was none
        bool wasMissing;
    };
    std::vector<Changed> changed;
    // Where the shift failed: the names of the step, for the message.
    GenerationName from;
    GenerationName to;
};

// Fails, as a save would, where a generation that the save would replace (1
// to `keep`, up to the first missing one) may not be: a directory or a
// read-only file in its place.
void checkGenerations(Directory& directory, const BackupName& backup, int keep);

// Gives generation 1 the old backup, kept aside under `oldBackup`, and each
// later generation up to `keep` the one before it, as far as there is one
// before it without a gap: an older generation beyond the first missing one
// stays as it is.  The old generations replaced are kept aside, and the
// directory flushed.  `owner` is the setup path's name, after which the
// temporary files are named.  On failure what was done is undone.
Status shiftGenerations(FileSystem& files, Directory& directory, const BackupName& backup,
                        const char* owner, const HostPath& oldBackup, int keep,
                        GenerationShift& shift);

// Puts back every generation the shift changed.
void undoGenerations(Directory& directory, const BackupName& backup, GenerationShift& shift);

// Removes what the shift kept aside, once the new setup file stands.
void dropKeptGenerations(Directory& directory, GenerationShift& shift);

// A killed save's temporary file of a generation.
struct GenerationLeftover {
    std::string name;
    int number;       // 0 for a copy on its way
    bool wasMissing;  // the mark of a generation that did not exist
};

// Puts generations back as the leftovers of a killed save tell, where that
// save's new setup file did not take its place (`undo`), and removes the
// leftovers.
void putRightGenerations(Directory& directory, const BackupName& backup,
                         const std::vector<GenerationLeftover>& leftovers, bool undo);

}  // namespace tw
