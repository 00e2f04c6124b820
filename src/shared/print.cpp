#include "shared/print.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "shared/fail.h"

namespace tw {
namespace {

// Room for a line that names a path whole (see kMaxMessage).
using FormatBuffer = char[kMaxMessage];

// Puts the texts in place of a format's plain %s conversions, cut to the
// buffer as the library's formatter cuts, null pointers shown as it shows
// them; false, having used `values`, at any other conversion.  The messages
// that name files are all such, and the library's formatter would cost
// several hundred instructions for each.
bool fillInTexts(FormatBuffer& buffer, std::size_t& length, const char* format, va_list values) {
    length = 0;
    const auto append = [&](const char* text, std::size_t size) {
        if (size > sizeof buffer - 1 - length) size = sizeof buffer - 1 - length;
        std::memcpy(buffer + length, text, size);
        length += size;
    };
    for (const char* percent; (percent = std::strchr(format, '%')) != nullptr;
         format = percent + 2) {
        if (percent[1] != 's') return false;
        append(format, static_cast<std::size_t>(percent - format));
        const char* text = va_arg(values, const char*);
        if (text == nullptr) text = "(null)";
        append(text, std::strlen(text));
    }
    append(format, std::strlen(format));
    return true;
}

std::string_view formatInto(FormatBuffer& buffer, const char* format, va_list values) {
    va_list texts;
    va_copy(texts, values);
    std::size_t filled = 0;
    const bool onlyTexts = fillInTexts(buffer, filled, format, texts);
    va_end(texts);
    if (onlyTexts) return {buffer, filled};
    int length = std::vsnprintf(buffer, sizeof buffer, format, values);
    if (length < 0) return {};
    std::size_t size = static_cast<std::size_t>(length);
    return {buffer, size < sizeof buffer ? size : sizeof buffer - 1};
}

}  // namespace

void printOut(Console& console, const char* format, ...) {
    FormatBuffer buffer;
    va_list values;
    va_start(values, format);
    console.writeOut(formatInto(buffer, format, values));
    va_end(values);
}

void printErr(Console& console, const char* format, ...) {
    FormatBuffer buffer;
    va_list values;
    va_start(values, format);
    console.writeErr(formatInto(buffer, format, values));
    va_end(values);
}

bool askEnter(Console& console, Terminal& terminal) {
    console.flush();
    while (terminal.keyWaiting()) terminal.readKey();
    return terminal.readKey() == kEnterKey;
}

}  // namespace tw
