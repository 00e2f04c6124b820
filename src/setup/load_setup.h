// Reading the setup file into memory and the checks made on what was read.
#pragma once

#include "platform/roles/console.h"
#include "platform/roles/file_system.h"
#include "setup/held_setup.h"
#include "setup/setup_image.h"

namespace tw {

// Says that it reads, then reads the held setup file (shown as `path` in
// messages) into `image`.
void loadSetup(Console& console, SetupImage& image, const char* path, HeldSetup& held);
// Reads the file as loadSetup does, without a word unless it fails.
void readSetupFile(SetupImage& image, const char* path, HeldSetup& held);
// Reads the backup, or an earlier generation of it, the entry `name` beside
// the setup path's own (shown as `path`), as readSetupFile reads the setup
// file; fails with "Can't locate backup file" where there is none.
void readBackupFile(SetupImage& image, const char* path, HeldSetup& held, const HostPath& name);
// Returns only when signature, revision and both checksums are sound.
void verifySetup(const SetupImage& image);

}  // namespace tw
