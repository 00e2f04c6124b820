// --history: the backup and its earlier generations, newest first, each with
// when it was last changed and the items in which it differs from the one
// listed after it, as --diff writes them.
#pragma once

#include "driver/driver.h"

namespace tw {

// Lists the history of the setup file `path` as text or, with `json`, as a
// document; returns the exit status.
int showHistory(Host& host, const char* path, bool json, bool withSecrets);

}  // namespace tw
