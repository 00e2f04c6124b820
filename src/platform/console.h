// Formatted output on the platform's standard streams.
#pragma once

#include "platform/platform.h"

namespace tw {

// printf-style output on standard output and standard error.
void printOut(Platform& platform, const char* format, ...) __attribute__((format(printf, 2, 3)));
void printErr(Platform& platform, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Discards keys typed ahead, then waits for one key; true when it was Enter.
bool askEnter(Platform& platform);

}  // namespace tw
