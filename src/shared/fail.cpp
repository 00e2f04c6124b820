#include "shared/fail.h"

#include <cstdarg>
#include <cstdio>

namespace tw {

void fail(const char* format, ...) {
    Failure failure{};
    va_list values;
    va_start(values, format);
    std::vsnprintf(failure.message, sizeof failure.message, format, values);
    va_end(values);
    throw failure;
}

void failOnStandardError(const char* format, ...) {
    Failure failure{};
    failure.onStandardError = true;
    va_list values;
    va_start(values, format);
    std::vsnprintf(failure.message, sizeof failure.message, format, values);
    va_end(values);
    throw failure;
}

void failBecause(const HostPath& path, const Status& status, const char* format, ...) {
    Failure failure{};
    va_list values;
    va_start(values, format);
    std::vsnprintf(failure.message, sizeof failure.message, format, values);
    va_end(values);
    // Only a reason the host gave is told.
    if (!status.hasReason()) throw failure;
    char reason[256];
    status.describe(reason, sizeof reason);
    if (path.empty()) {
        std::snprintf(failure.cause, sizeof failure.cause, "twtune: %s\n", reason);
    } else {
        std::snprintf(failure.cause, sizeof failure.cause, "twtune: %s: %s\n", path.c_str(),
                      reason);
    }
    throw failure;
}

void failSaying(const HostPath& path, const char* reason, const char* format, ...) {
    Failure failure{};
    va_list values;
    va_start(values, format);
    std::vsnprintf(failure.message, sizeof failure.message, format, values);
    va_end(values);
    std::snprintf(failure.cause, sizeof failure.cause, "twtune: %s: %s\n", path.c_str(), reason);
    throw failure;
}

}  // namespace tw
