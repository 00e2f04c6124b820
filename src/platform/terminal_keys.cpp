#include "platform/terminal_keys.h"

namespace tw {

namespace {

constexpr int kEscape = 27;

// The longest escape sequence skipped as one key.
constexpr int kMaxSequence = 32;

// Reads the rest of an escape sequence whose byte after ESC was `first`:
// "ESC [" parameters and a final byte from 0x40 to 0x7E, the Linux console's
// "ESC [ [ x" for its first function keys, or "ESC O x".  Any other byte after
// ESC (Alt with a key) ends the sequence itself.
void skipEscapeSequence(KeyBytes& bytes, unsigned char first) {
    unsigned char byte = 0;
    if (first == 'O') {
        bytes.following(byte);
        return;
    }
    if (first != '[' || !bytes.following(byte)) return;
    if (byte == '[') {
        bytes.following(byte);
        return;
    }
    for (int i = 0; i < kMaxSequence && (byte < 0x40 || byte > 0x7E); ++i) {
        if (!bytes.following(byte)) return;
    }
}

// Reads the continuation bytes of a UTF-8 character.
void skipContinuationBytes(KeyBytes& bytes, unsigned char lead) {
    const int count = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    unsigned char byte = 0;
    for (int i = 0; i < count && bytes.following(byte); ++i) {
    }
}

}  // namespace

int readTerminalKey(KeyBytes& bytes) {
    unsigned char byte = 0;
    if (!bytes.next(byte)) return kOtherKey;
    if (byte == '\r' || byte == '\n') return kEnterKey;
    if (byte == kEscape) {
        unsigned char first = 0;
        if (!bytes.following(first)) return kEscape;
        skipEscapeSequence(bytes, first);
        return kOtherKey;
    }
    if (byte >= 0xC0) skipContinuationBytes(bytes, byte);
    return byte;
}

int readPipedKey(KeyBytes& bytes) {
    unsigned char byte = 0;
    if (!bytes.next(byte)) return kOtherKey;
    if (byte == '\r' || byte == '\n') return kEnterKey;
    return byte;
}

}  // namespace tw
