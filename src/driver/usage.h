// The banner and the usage text that the tool shows at start.
#pragma once

#include "platform/platform.h"

namespace tw {

void showBanner(Platform& platform);
// Prints the usage text and the options on standard output.
void showHelp(Platform& platform);
// Prints the usage text and its prompt; true when the user answered Enter.
bool showUsage(Platform& platform);

}  // namespace tw
