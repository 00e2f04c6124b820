/*
 * Each function here builds a Failure, formats its message from the printf arguments and throws
 * it, so none returns to its caller. They differ in whether the message is meant for standard
 * error and in what goes into `cause`: nothing, the caller's note, the host's reason for a status,
 * or a reason given as text.
 */
#include "shared/fail.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace tw {
namespace {

// Puts the message, `format` filled in with `values`, in `failure`.
void formatMessage(Failure& failure, const char* format, va_list values) {
    // A message too long for the array is cut short, still with its closing NUL.
    std::vsnprintf(failure.message, sizeof failure.message, format, values);
}

// Throws `failure` with the host's reason for `status`, an operation on
// `path`, where the host gave one.
[[noreturn]] void throwWithCause(Failure& failure, const HostPath& path, const Status& status) {
    // The throw copies the object, so the caller's local may go as the stack unwinds.
    if (!status.hasReason()) throw failure;
    char reason[256];
    status.describe(reason, sizeof reason);
    failure.cause = "twtune: ";
    // With no path the line is just "twtune: <reason>".
    if (!path.empty()) failure.cause.append(path.view()).append(": ");
    failure.cause.append(reason).append("\n");
    throw failure;
}

}  // namespace

void fail(const char* format, ...) {
    // The empty braces zero the arrays, so `place` starts as an empty string.
    Failure failure{};
    va_list values;
    va_start(values, format);
    formatMessage(failure, format, values);
    // Must come before the throw, which leaves the function at once.
    va_end(values);
    throw failure;
}

void failOnStandardError(const char* format, ...) {
    Failure failure{};
    failure.onStandardError = true;
    va_list values;
    va_start(values, format);
    formatMessage(failure, format, values);
    va_end(values);
    throw failure;
}

void failNoting(bool onStandardError, std::string note, const char* format, ...) {
    Failure failure{};
    failure.onStandardError = onStandardError;
    va_list values;
    va_start(values, format);
    formatMessage(failure, format, values);
    va_end(values);
    failure.cause = std::move(note);
    throw failure;
}

void failBecause(const HostPath& path, const Status& status, const char* format, ...) {
    Failure failure{};
    va_list values;
    va_start(values, format);
    formatMessage(failure, format, values);
    va_end(values);
    throwWithCause(failure, path, status);
}

void failBecauseOnStandardError(const HostPath& path, const Status& status, const char* format,
                                ...) {
    Failure failure{};
    failure.onStandardError = true;
    va_list values;
    va_start(values, format);
    formatMessage(failure, format, values);
    va_end(values);
    throwWithCause(failure, path, status);
}

void failSaying(const HostPath& path, const char* reason, const char* format, ...) {
    Failure failure{};
    va_list values;
    va_start(values, format);
    formatMessage(failure, format, values);
    va_end(values);
    failure.cause = "twtune: ";
    failure.cause.append(path.view()).append(": ").append(reason).append("\n");
    throw failure;
}

}  // namespace tw
