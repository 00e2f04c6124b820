// What a save that was cut off (the process killed, the power cut) left
// behind, put right by the next run that holds the update lock, before it
// does anything else.
//
// A new setup file that never took its name is removed.  An old backup kept
// aside goes back to the backup's name when the killed run's new file never
// took the setup file's place (the backup's name then still holds the setup
// file itself), and is removed only when it did.  So the backup holds what
// it held before the killed run, or the setup file as that run found it when
// that run's new file stands.  The earlier generations likewise: each old
// one kept aside goes back to its name, and each one made where there was
// none is removed, when the killed run's new file never took its place;
// else what was kept aside is removed.
#pragma once

#include <string>
#include <vector>

#include "platform/roles/file_system.h"
#include "setup/generations.h"
#include "setup/held_setup.h"

namespace tw {

// The temporary files that killed runs left of one setup file.
struct KilledSave {
    std::vector<std::string> newFiles;  // beside the file the setup path leads to
    // Beside the setup path's own entry: backups being made (or, swapped,
    // old ones), and complete copies of old ones kept aside.
    std::vector<std::string> stagedBackups;
    std::vector<std::string> keptBackups;
    // Beside them too: what shifting the earlier generations left.
    std::vector<GenerationLeftover> generations;
    bool found() const {
        return !newFiles.empty() || !stagedBackups.empty() || !keptBackups.empty() ||
               !generations.empty();
    }
};

// Only for a run that holds the update lock of `held`: every temporary file
// of its setup file is then a killed run's.  Looks only.
KilledSave findKilledSave(HeldSetup& held);

// Puts right what `killed` found.  What cannot be put right stays for the
// next run.
void putRightKilledSave(FileSystem& files, const char* setupPath, HeldSetup& held,
                        const KilledSave& killed);

}  // namespace tw
