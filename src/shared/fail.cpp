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

}  // namespace tw
