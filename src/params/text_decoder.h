// A response file's bytes on their way to the line reader.  Without a
// byte-order mark they pass as they are, as DOS read them.  After a UTF-8 or
// UTF-16 mark (Notepad's "UTF-8" and "Unicode", PowerShell's ">") they are
// decoded and handed on in code page 437, the mailer's; a character that
// has no byte there is handed on as "?" and kept, with its place, for the
// warning about the parameter it stands in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "params/line_reader.h"

namespace tw {

class TextDecoder {
  public:
    // A character that code page 437 lacks, given as "?" at `offset` of the
    // bytes handed on.
    struct Missing {
        std::uint64_t offset;
        std::uint32_t character;
    };

    // Starts over on a new source, read by `source` (the line reader's kind of
    // read function).
    void reset(LineReader::ReadFunction source, void* context);

    // The line reader's read function over a TextDecoder (`decoder`): at
    // most `count` bytes, which is 4 or more.
    static IoResult read(void* decoder, void* buffer, std::size_t count);

    // Whether the source began with a byte-order mark, and so is decoded;
    // known once its first bytes are read.
    bool decoding() const { return encoding_ != Encoding::Bytes && encoding_ != Encoding::Unknown; }

    // Hands `take` each missing character that stands before the offset
    // `end`, in order, and forgets it.
    template <typename Take>
    void takeMissingBefore(std::uint64_t end, Take take) {
        while (!missing_.empty() && missing_.front().offset < end) {
            take(missing_.front().character);
            missing_.pop_front();
        }
    }

  private:
    enum class Encoding { Unknown, Bytes, Utf8, Utf16LittleEndian, Utf16BigEndian };

    IoResult readSome(char* out, std::size_t count);
    // Settles the encoding from the first bytes, which `carry_` holds; false
    // while they may still be the start of a mark.
    bool settleEncoding();
    // Decodes `carry_` with `size` bytes more at its end; what does not yet
    // make a whole character stays in `carry_`, unless the source has ended.
    std::size_t decode(std::size_t size, bool ended, char* out);
    std::size_t decodeUtf8(bool ended, char* out);
    std::size_t decodeUtf16(bool ended, char* out);
    void put(char*& out, std::uint32_t character);

    LineReader::ReadFunction read_ = nullptr;
    void* context_ = nullptr;
    Encoding encoding_ = Encoding::Unknown;
    bool ended_ = false;
    std::size_t carried_ = 0;  // bytes at the start of `raw_` not yet decoded
    std::uint64_t handedOn_ = 0;
    std::deque<Missing> missing_;
    std::uint8_t raw_[LineReader::kBufferSize + 4] = {};
};

}  // namespace tw
