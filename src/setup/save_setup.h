// Ending an update run: the file on disk is kept as the ".BAK" backup and the
// changed image is sealed and written in its place.  The setup path holds the
// complete old file or the complete new one at every instant, and the backup
// path the old backup or the new one.  A run that fails leaves both as they
// were.
#pragma once

#include "platform/roles/console.h"
#include "platform/roles/file_system.h"
#include "setup/backup_name.h"
#include "setup/held_setup.h"
#include "setup/setup_image.h"

namespace tw {

// Stores the data checksum, then the file checksum that covers it.
void sealSetup(SetupImage& image);

// How far checkSave looks.
enum class SaveCheck {
    BeforeSaving,  // what the save itself must know before it changes anything
    Everything,    // also what the save would only meet on the way (a dry run)
};

// Fails, with the save's own message, where a save of the held setup file
// would: a backup that would take the setup file's place or that may not be
// deleted, a setup file this run may not write, and with
// SaveCheck::Everything a directory it may not change or a backup it may not
// replace.  With `keep` earlier generations, also one of them that may not
// be replaced.  Writes nothing.
void checkSave(const char* setupPath, HeldSetup& held, const BackupName& backup, SaveCheck check,
               int keep = 0);

// The whole save, in one step for the caller: keeps the setup file as its
// backup ("Old setup saved in"), then seals the image and puts it in place of
// the setup file ("Writing file").  Should any step fail, or the name no
// longer lead to the file held, the old file and the old backup are put back
// before the failure is reported.  With `keep` above 0 the old backup
// becomes the first of up to `keep` earlier generations, the others moving
// on by one (see generations.h); they too are put back on failure.
void saveSetupFile(Console& console, FileSystem& files, SetupImage& image, const char* setupPath,
                   HeldSetup& held, BackupName& backup, int keep = 0);

}  // namespace tw
