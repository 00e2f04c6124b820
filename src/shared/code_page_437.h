// The mailer's DOS code page (437): the characters its text bytes 0x80 to
// 0xFF stand for, so that texts can be given as Unicode (UTF-8) and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

// The text's bytes as UTF-8: bytes below 0x80 stay as they are, the others
// become their code page 437 characters.
std::string utf8FromCodePage437(std::string_view bytes);

// The bytes of a UTF-8 text whose characters are all in code page 437 (the
// bytes below 0x80 as they are); false, with `bytes` unspecified, when a
// character has no byte there or the text is not UTF-8.
bool codePage437FromUtf8(std::string_view text, std::string& bytes);

// The code page 437 byte of a Unicode character, or -1 where it has none.
int codePage437ByteOf(std::uint32_t character);

// The next character of a UTF-8 text, from `at` on, which it moves past it.
// False, leaving `at`, where the bytes there are not UTF-8: a stray or
// missing continuation byte, an over-long form, a surrogate or a number
// past U+10FFFF.
bool nextUtf8Character(std::string_view text, std::size_t& at, std::uint32_t& character);

// Whether the text is UTF-8 throughout and holds at least one character
// beyond ASCII: bytes that a UTF-8 host typed, not code page 437 ones.
bool isNonAsciiUtf8(std::string_view text);

// Appends the UTF-8 form of a Unicode character.
void appendUtf8(std::string& text, std::uint32_t character);

// The replacement character, which stands for input that is not what its
// encoding allows.
inline constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

// The characters of a UTF-8 text in code page 437.  Each one the code page
// lacks, and each byte that is not UTF-8, becomes "?", and `missing` is
// called with its place in the result and the character (U+FFFD for such a
// byte).
template <typename Missing>
std::string codePage437Replacing(std::string_view text, Missing missing) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t character = kReplacementCharacter;
        if (!nextUtf8Character(text, at, character)) ++at;
        int byte = codePage437ByteOf(character);
        if (byte < 0) {
            missing(bytes.size(), character);
            byte = '?';
        }
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

}  // namespace tw
