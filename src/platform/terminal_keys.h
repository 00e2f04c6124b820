// Key presses from the bytes that a terminal, or input that is no terminal,
// gives: what a key is, whatever the host reads the bytes with.
#pragma once

#include "platform/roles/terminal.h"

namespace tw {

// A key other than Enter that gives no character (an arrow, a function key),
// as the DOS extended-key code; also what input at its end gives.
inline constexpr int kOtherKey = 0;

// The bytes of standard input, one at a time.
class KeyBytes {
  public:
    virtual ~KeyBytes() = default;
    // The next byte, waiting for it; false at the end of input or on an error.
    virtual bool next(unsigned char& byte) = 0;
    // The next byte if it follows within a moment, as the rest of an escape
    // sequence does; a person pressing ESC sends nothing after it.
    virtual bool following(unsigned char& byte) = 0;
};

// One key press from a terminal in raw mode: carriage return or line feed is
// Enter, an escape sequence (an arrow, a function key) is one key other than
// Enter, ESC alone is ESC, and a UTF-8 character is its lead byte, its other
// bytes read with it, so that one key press leaves nothing behind.
int readTerminalKey(KeyBytes& bytes);

// One key from input that is not a terminal: one byte per call and nothing
// more, so that whatever follows stays for the next reader.
int readPipedKey(KeyBytes& bytes);

}  // namespace tw
