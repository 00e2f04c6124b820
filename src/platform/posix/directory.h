// The POSIX host's held directory (see Directory in platform/roles/file_system.h).
#pragma once

#include <memory>

#include "platform/roles/file_system.h"

namespace tw {

// A held directory of the open directory `fd`, which it takes over and
// closes when it goes.
std::unique_ptr<Directory> heldDirectory(int fd);

}  // namespace tw
