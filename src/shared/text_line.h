// One line of output built in a fixed buffer from bounded pieces, without
// formatted printing: the echo of every parameter goes through it, and a run
// may apply a hundred thousand of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tw {

class TextLine {
  public:
    // Pieces beyond the buffer's room are cut off.  A piece that fits is
    // copied apart from the cut, so that a literal's length, known when it is
    // compiled, makes its copy a few fixed moves.
    void append(const char* text, std::size_t length) {
        const std::size_t room = sizeof text_ - length_;
        if (length > room) {
            std::memcpy(text_ + length_, text, room);
            length_ = sizeof text_;
            return;
        }
        std::memcpy(text_ + length_, text, length);
        length_ += length;
    }
    void append(const char* text) { append(text, std::strlen(text)); }
    void append(std::string_view text) { append(text.data(), text.size()); }
    void appendNumber(std::uint64_t value) {
        char digits[20];
        std::size_t count = 0;
        do {
            digits[sizeof digits - ++count] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        append(digits + sizeof digits - count, count);
    }
    std::string_view text() const { return {text_, length_}; }
    void clear() { length_ = 0; }

  private:
    char text_[640];
    std::size_t length_ = 0;
};

}  // namespace tw
