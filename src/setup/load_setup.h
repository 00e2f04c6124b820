// Reading the setup file into memory and the checks made on what was read.
#pragma once

#include "platform/platform.h"
#include "setup/setup_image.h"

namespace tw {

// Says that it reads, then reads the file at `path` (as shown in messages)
// into `image`.
void loadSetup(Platform& platform, SetupImage& image, const char* path);
// Reads the file as loadSetup does, without a word unless it fails.
void readSetupFile(Platform& platform, SetupImage& image, const char* path);
// Returns only when signature, revision and both checksums are sound.
void verifySetup(const SetupImage& image);

}  // namespace tw
