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

}  // namespace tw
