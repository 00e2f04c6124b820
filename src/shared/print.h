// Formatted output on the console, and the prompt that waits for Enter.
#pragma once

#include "platform/roles/console.h"
#include "platform/roles/terminal.h"
#include "shared/printf_format.h"

namespace tw {

// printf-style output on standard output.
void printOut(Console& console, const char* format, ...) TW_PRINTF_FORMAT(2, 3);
// printf-style output on standard error.
void printErr(Console& console, const char* format, ...) TW_PRINTF_FORMAT(2, 3);

// Shows what is waiting on the console, discards keys typed ahead, then
// waits for one key; true when it was Enter.
bool askEnter(Console& console, Terminal& terminal);

}  // namespace tw
