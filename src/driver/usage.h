// The banner and the usage text that the tool shows at start.
#pragma once

#include "platform/roles/console.h"
#include "platform/roles/terminal.h"

namespace tw {

void showBanner(Console& console);
// Prints the usage text and the options on standard output.
void showHelp(Console& console);
// Prints the usage text and its prompt; true when the user answered Enter.
bool showUsage(Console& console, Terminal& terminal);

}  // namespace tw
