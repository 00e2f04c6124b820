/*
 * Converts text between code page 437 and UTF-8 through one table for the upper 128 bytes; ASCII
 * is the same in both. One function decodes and checks a single UTF-8 character, and the
 * conversion from UTF-8 and the UTF-8 test both step through a text with it, stopping at the first
 * bytes it refuses. The other direction looks each byte up in the table and encodes the result,
 * which cannot fail.
 */
#include "shared/code_page_437.h"

#include <cstring>

namespace tw {
namespace {

// The character of each byte from 0x80 to 0xFF.
constexpr std::uint16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

}  // namespace

void appendUtf8(std::string& text, std::uint32_t character) {
    if (character < 0x80) {
        text += static_cast<char>(character);
    } else if (character < 0x800) {
        // U+00E9 becomes 0xC3 0xA9: the top bits 0x03 join 0xC0, the low six 0x29 join 0x80.
        text += static_cast<char>(0xC0 | character >> 6);
        text += static_cast<char>(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        // U+2592 becomes 0xE2 0x96 0x92.
        text += static_cast<char>(0xE0 | character >> 12);
        text += static_cast<char>(0x80 | (character >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | character >> 18);
        text += static_cast<char>(0x80 | (character >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (character >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (character & 0x3F));
    }
}

// Reads the lead byte before any length check, so `at` must be below the text's size. Both `at`
// and `character` are written only after every check has passed; codePage437Replacing relies on
// this to keep its preset replacement character on a failure.
bool nextUtf8Character(std::string_view text, std::size_t& at, std::uint32_t& character) {
    const auto byte = [&](std::size_t index) { return static_cast<std::uint8_t>(text[index]); };
    const std::uint8_t lead = byte(at);
    std::size_t length = 1;
    std::uint32_t value = 0;
    std::uint32_t least = 0;  // the smallest character of the form's length
    if (lead < 0x80) {
        value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1Fu;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0Fu;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07u;
        least = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xBF) or 0xF8 and above cannot start a character.
        return false;
    }
    if (text.size() - at < length) return false;
    for (std::size_t index = 1; index < length; ++index) {
        if ((byte(at + index) & 0xC0) != 0x80) return false;
        value = value << 6 | (byte(at + index) & 0x3Fu);
    }
    // The bytes 0xC0 0xAF decode to 0x2F, below the 0x80 that a two-byte form must reach, and are
    // refused as over-long.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    character = value;
    at += length;
    return true;
}

// The table is in byte order, not sorted by character, hence the search from its start: U+00E9
// stands at index 2 and gives 0x82.
int codePage437ByteOf(std::uint32_t character) {
    if (character < 0x80) return static_cast<int>(character);
    for (int index = 0; index < 128; ++index) {
        if (kUpperHalf[index] == character) return 0x80 + index;
    }
    return -1;
}

bool isNonAsciiUtf8(std::string_view text) {
    // Most texts are ASCII throughout, told by one pass over their bytes,
    // eight at a time.
    std::size_t at = 0;
    for (std::uint64_t word; at + sizeof word <= text.size(); at += sizeof word) {
        // The copy allows any alignment, and the mask tests the top bit of all eight bytes, so
        // byte order does not matter.
        std::memcpy(&word, text.data() + at, sizeof word);
        if ((word & 0x8080808080808080u) != 0) break;
    }
    while (at < text.size() && static_cast<std::uint8_t>(text[at]) < 0x80) ++at;
    // An empty text ends here too.
    if (at == text.size()) return false;
    // Only single-byte characters came before `at`, so it stands at the start of a character and
    // decoding can begin there.
    while (at < text.size()) {
        std::uint32_t character = 0;
        if (!nextUtf8Character(text, at, character)) return false;
    }
    return true;
}

std::string utf8FromCodePage437(std::string_view bytes) {
    std::string text;
    // Two bytes for each is an estimate: characters from U+0800 up, such as the box-drawing ones,
    // take three, and the string may still grow.
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        appendUtf8(text,
                   byte < 0x80 ? std::uint32_t{byte} : std::uint32_t{kUpperHalf[byte - 0x80]});
    }
    return text;
}

bool codePage437FromUtf8(std::string_view text, std::string& bytes) {
    bytes.clear();
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t character = 0;
        if (!nextUtf8Character(text, at, character)) return false;
        const int byte = codePage437ByteOf(character);
        if (byte < 0) return false;
        bytes += static_cast<char>(byte);
    }
    return true;
}

}  // namespace tw
