// Names the user typed for files: the setup path and response files.
#pragma once

#include "platform/roles/file_system.h"

namespace tw {

// Settles which file the name `typed` means where several differ from it only
// in case (see FileSystem::settleSpelling), or fails naming them; `shown` is
// the name in upper case, as messages show it.
void settleTypedName(FileSystem& files, const char* typed, const char* shown);

}  // namespace tw
