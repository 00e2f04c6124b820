// Formatted output on the platform's standard streams.
#pragma once

#include "platform/platform.h"
#include "shared/printf_format.h"

namespace tw {

// printf-style output on standard output.
void printOut(Platform& platform, const char* format, ...) TW_PRINTF_FORMAT(2, 3);
// printf-style output on standard error.
void printErr(Platform& platform, const char* format, ...) TW_PRINTF_FORMAT(2, 3);

// Discards keys typed ahead, then waits for one key; true when it was Enter.
bool askEnter(Platform& platform);

}  // namespace tw
