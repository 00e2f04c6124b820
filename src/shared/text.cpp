#include "shared/text.h"

#include <cstdint>
#include <cstring>

namespace tw {

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101u;

// The eight characters at `text` in upper case.  A byte is a letter a-z when
// its low seven bits are 'a' to 'z' and its top bit is clear; the sums that
// tell so cannot carry from one byte into the next.
void toUpperAsciiWord(char* text) {
    std::uint64_t word;
    std::memcpy(&word, text, sizeof word);
    const std::uint64_t lowBits = word & 0x7F * kEveryByte;
    const std::uint64_t fromA = lowBits + (0x80 - 'a') * kEveryByte;
    const std::uint64_t pastZ = lowBits + (0x80 - 'z' - 1) * kEveryByte;
    const std::uint64_t letters = fromA & ~pastZ & ~word & 0x80 * kEveryByte;
    word ^= letters >> 2;  // each letter's 0x20 bit
    std::memcpy(text, &word, sizeof word);
}

}  // namespace

void toUpperAscii(char* text) {
    const std::size_t length = std::strlen(text);
    if (length < sizeof(std::uint64_t)) {
        for (; *text != '\0'; ++text) {
            if (isLowerAscii(*text)) *text = static_cast<char>(*text - 'a' + 'A');
        }
        return;
    }
    // Eight at a time, the last eight once more: a character already in upper
    // case stays so.
    for (std::size_t at = 0; at + sizeof(std::uint64_t) <= length; at += sizeof(std::uint64_t)) {
        toUpperAsciiWord(text + at);
    }
    toUpperAsciiWord(text + length - sizeof(std::uint64_t));
}

void copyCut(char* target, const char* source, std::size_t limit) {
    const std::size_t length = strnlen(source, limit);
    std::memcpy(target, source, length);
    target[length] = '\0';
}

}  // namespace tw
