// How a run ends on a failure: the message is formatted where the failure is
// met and the run unwinds to the driver, which prints it on standard output
// and ends the process with exit status 1.  Tests catch the Failure instead.
#pragma once

#include "shared/printf_format.h"

namespace tw {

struct Failure {
    char message[512];
};

// Formats the message (printf conventions) and throws it as a Failure.
[[noreturn]] void fail(const char* format, ...) TW_PRINTF_FORMAT(1, 2);

}  // namespace tw
