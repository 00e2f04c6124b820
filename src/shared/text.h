// Small helpers on the tool's fixed-size, NUL-terminated texts.
#pragma once

#include <cstddef>

namespace tw {

// White space as C's isspace gives it in the "C" locale: blank, tab, line
// feed, vertical tab, form feed and carriage return.
inline bool isWhiteSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool isLowerAscii(char c) {
    return c >= 'a' && c <= 'z';
}

// Whether two texts are equal once the letters A-Z are taken as a-z.
inline bool equalIgnoringCase(const char* first, const char* second) {
    const auto fold = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    for (; *first != '\0' && *second != '\0'; ++first, ++second) {
        if (fold(*first) != fold(*second)) return false;
    }
    return *first == *second;
}

// Changes the letters a-z to A-Z in place; every other byte stays.
void toUpperAscii(char* text);

// Copies at most `limit` characters of `source` into `target`, which holds
// limit + 1 bytes, and ends it with a NUL.
void copyCut(char* target, const char* source, std::size_t limit);

}  // namespace tw
