// What the tool's output means, for a console that shows characters rather
// than bytes.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// The characters of `text` as a console shows them: paths and messages are
// UTF-8, as the host names them, and item texts are the setup file's bytes in
// code page 437, as the mailer shows them.  A run of bytes that forms a UTF-8
// character is taken as one; any other byte is a code page 437 character.
// ASCII, control characters included, is itself.
std::wstring consoleTextOf(std::string_view text);

}  // namespace tw
