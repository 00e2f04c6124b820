/*
 * Formats printf-style text in a 512-byte buffer on the stack and hands it to the platform's
 * output or error stream; askEnter reads a fresh key.
 */
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>

namespace tw {
namespace {

std::string_view formatInto(char (&buffer)[512], const char* format, va_list values) {
    int length = std::vsnprintf(buffer, sizeof buffer, format, values);
    // A formatting error prints nothing.
    if (length < 0) return {};
    std::size_t size = static_cast<std::size_t>(length);
    // vsnprintf returns the full length even when it cut the text: 600 characters give a view of
    // 511.
    return {buffer, size < sizeof buffer ? size : sizeof buffer - 1};
}

}  // namespace

void printOut(Platform& platform, const char* format, ...) {
    char buffer[512];
    va_list values;
    va_start(values, format);
    platform.writeOut(formatInto(buffer, format, values));
    va_end(values);
}

void printErr(Platform& platform, const char* format, ...) {
    char buffer[512];
    va_list values;
    va_start(values, format);
    platform.writeErr(formatInto(buffer, format, values));
    va_end(values);
}

bool askEnter(Platform& platform) {
    // Buffered output, such as a question, must be on screen before the wait.
    platform.flushOutput();
    while (platform.keyWaiting()) platform.readKey();
    return platform.readKey() == kEnterKey;
}

}  // namespace tw
