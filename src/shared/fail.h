// How a run ends on a failure: the message is formatted where the failure is
// met and the run unwinds to the driver, which prints it and ends the process
// with exit status 1.  Tests catch the Failure instead.
#pragma once

#include <string>

#include "platform/roles/host_path.h"
#include "shared/printf_format.h"

namespace tw {

// Room for a message that names two paths whole, the setup file and its
// backup, beside its own words.
inline constexpr std::size_t kMaxMessage = 2 * kMaxPath + 512;

struct Failure {
    char message[kMaxMessage];
    // Said on standard error, for the options and runs whose standard output
    // holds data only; such messages have no bell.
    bool onStandardError = false;
    // Where in a response file the failing parameter stood ("NAME:LINE"),
    // or empty.
    char place[kMaxPath + 32];
    // Where the host gave a reason: "twtune: <host path>: <reason>\n", for
    // standard error after the message; else empty.  Made only for a failure
    // that has one, so the failure itself stays small.
    std::string cause;
};

// Formats the message (printf conventions) and throws it as a Failure.
[[noreturn]] void fail(const char* format, ...) TW_PRINTF_FORMAT(1, 2);
// The same for a failure that is said on standard error, whatever the run.
[[noreturn]] void failOnStandardError(const char* format, ...) TW_PRINTF_FORMAT(1, 2);

// As fail, or failOnStandardError, with `note` (whole lines, or empty) for
// standard error after the message.
[[noreturn]] void failNoting(bool onStandardError, std::string note, const char* format, ...)
    TW_PRINTF_FORMAT(3, 4);

// As fail, with the host's reason for `status`, an operation on `path`.
[[noreturn]] void failBecause(const HostPath& path, const Status& status, const char* format, ...)
    TW_PRINTF_FORMAT(3, 4);

// As failOnStandardError, with the host's reason for `status`, an operation
// on `path`.
[[noreturn]] void failBecauseOnStandardError(const HostPath& path, const Status& status,
                                             const char* format, ...) TW_PRINTF_FORMAT(3, 4);
// As fail, with `reason` said of `path` on standard error.
[[noreturn]] void failSaying(const HostPath& path, const char* reason, const char* format, ...)
    TW_PRINTF_FORMAT(3, 4);

}  // namespace tw
