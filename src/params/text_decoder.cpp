/*
 * Turns the source's bytes into what the line reader gets: unchanged when no mark opens them, else
 * one code page 437 byte per character. Bytes collect at the front of `raw_` until settleEncoding
 * has chosen; from then on readSome either passes bytes through or has decodeUtf8 or decodeUtf16
 * write straight to the caller's buffer. An unfinished character moves back to the front of `raw_`
 * for the next read. put counts what is handed on, so that the places kept in `missing_` match the
 * reader's count.
 */
#include "params/text_decoder.h"

#include <cstring>
#include <string_view>

#include "shared/code_page_437.h"

namespace tw {
namespace {

struct ByteOrderMark {
    const char* bytes;
    std::size_t size;
};

constexpr ByteOrderMark kUtf8Mark{"\xEF\xBB\xBF", 3};
constexpr ByteOrderMark kUtf16LittleEndianMark{"\xFF\xFE", 2};
constexpr ByteOrderMark kUtf16BigEndianMark{"\xFE\xFF", 2};

// How many bytes the UTF-8 form that `lead` begins takes; 1 for a byte that
// begins none.
std::size_t formLength(std::uint8_t lead) {
    // Continuation bytes (0x80 to 0xBF) and 0xF8 upwards count as 1, so the decoder never waits
    // for more bytes after them.
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0 && lead < 0xF0) return 3;
    if (lead >= 0xC0 && lead < 0xE0) return 2;
    return 1;
}

bool isContinuation(std::uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

// The count and the missing characters restart together, since the offsets are counted from the
// start of one source's output.
void TextDecoder::reset(LineReader::ReadFunction source, void* context) {
    read_ = source;
    context_ = context;
    encoding_ = Encoding::Unknown;
    ended_ = false;
    carried_ = 0;
    handedOn_ = 0;
    missing_.clear();
}

IoResult TextDecoder::read(void* decoder, void* buffer, std::size_t count) {
    return static_cast<TextDecoder*>(decoder)->readSome(static_cast<char*>(buffer), count);
}

IoResult TextDecoder::readSome(char* out, std::size_t count) {
    for (;;) {
        if (encoding_ == Encoding::Bytes) {
            // The first bytes, held while a mark was looked for, then the
            // source's own reads.
            if (carried_ == 0 && ended_) return IoResult{true, 0, {}};
            if (carried_ != 0) {
                // A `count` smaller than what is held takes only part; the rest moves to the front
                // for the next call.
                const std::size_t moved = carried_ < count ? carried_ : count;
                std::memcpy(out, raw_, moved);
                std::memmove(raw_, raw_ + moved, carried_ - moved);
                carried_ -= moved;
                handedOn_ += moved;
                return IoResult{true, moved, {}};
            }
            const IoResult got = read_(context_, out, count);
            if (got.ok) handedOn_ += got.count;
            return got;
        }
        if (ended_) return IoResult{true, decode(0, true, out), {}};
        // No more bytes than can be handed on: each character takes one or
        // more of them and gives one.
        std::size_t room = sizeof raw_ - carried_;
        // At most 3 bytes are held here, so a `count` of 4 or more leaves room for at least one. A
        // read of 0 bytes would pass for the end of the source.
        if (count - carried_ < room) room = count - carried_;
        const IoResult got = read_(context_, raw_ + carried_, room);
        if (!got.ok) return got;
        if (got.count == 0) ended_ = true;
        std::size_t added = got.count;
        if (encoding_ == Encoding::Unknown) {
            carried_ += got.count;
            // `carried_` already includes these bytes, and decode would add them a second time.
            added = 0;
            if (!settleEncoding() || encoding_ == Encoding::Bytes) continue;
        }
        const std::size_t made = decode(added, ended_, out);
        // A count of 0 tells the reader that the file is over, so while only part of a character
        // is there the loop reads on.
        if (made != 0 || ended_) return IoResult{true, made, {}};
    }
}

bool TextDecoder::settleEncoding() {
    const struct {
        ByteOrderMark mark;
        Encoding encoding;
    } marks[] = {
        {kUtf8Mark, Encoding::Utf8},
        {kUtf16LittleEndianMark, Encoding::Utf16LittleEndian},
        {kUtf16BigEndianMark, Encoding::Utf16BigEndian},
    };
    for (const auto& known : marks) {
        if (carried_ >= known.mark.size &&
            std::memcmp(raw_, known.mark.bytes, known.mark.size) == 0) {
            encoding_ = known.encoding;
            carried_ -= known.mark.size;
            std::memmove(raw_, raw_ + known.mark.size, carried_);
            return true;
        }
    }
    // A pipe may hand over the mark a byte at a time.
    for (const auto& known : marks) {
        // EF BB waits for a third byte, but at the end of the source it is no mark and both bytes
        // are handed on as they are.
        if (!ended_ && carried_ < known.mark.size &&
            std::memcmp(raw_, known.mark.bytes, carried_) == 0) {
            return false;
        }
    }
    encoding_ = Encoding::Bytes;
    return true;
}

void TextDecoder::put(char*& out, std::uint32_t character) {
    int byte = codePage437ByteOf(character);
    if (byte < 0) {
        // The place is taken before the count goes up, so it is that of the "?" itself. Places
        // only rise, which lets takeMissingBefore stop at the first one too far on.
        missing_.push_back({handedOn_, character});
        byte = '?';
    }
    *out++ = static_cast<char>(byte);
    ++handedOn_;
}

std::size_t TextDecoder::decode(std::size_t size, bool ended, char* out) {
    carried_ += size;
    return encoding_ == Encoding::Utf8 ? decodeUtf8(ended, out) : decodeUtf16(ended, out);
}

std::size_t TextDecoder::decodeUtf8(bool ended, char* out) {
    const char* start = out;
    const std::string_view text(reinterpret_cast<const char*>(raw_), carried_);
    std::size_t at = 0;
    while (at < carried_) {
        const std::size_t length = formLength(raw_[at]);
        if (carried_ - at < length && !ended) {
            // The rest of the character may come with the next read.
            std::size_t next = at + 1;
            while (next < carried_ && isContinuation(raw_[next])) ++next;
            // E2 82 at the end of the bytes waits for its third byte; E2 41 can't become a
            // character any more and is dealt with at once.
            if (next == carried_) break;
        }
        std::uint32_t character = 0;
        if (nextUtf8Character(text, at, character)) {
            put(out, character);
        } else {
            put(out, kReplacementCharacter);
            // Only one byte is passed over, so a good character right behind a broken one is still
            // read.
            ++at;
        }
    }
    carried_ -= at;
    std::memmove(raw_, raw_ + at, carried_);
    return static_cast<std::size_t>(out - start);
}

std::size_t TextDecoder::decodeUtf16(bool ended, char* out) {
    const char* start = out;
    const bool little = encoding_ == Encoding::Utf16LittleEndian;
    const auto unitAt = [&](std::size_t at) -> std::uint32_t {
        return little ? raw_[at] | raw_[at + 1] << 8 : raw_[at] << 8 | raw_[at + 1];
    };
    std::size_t at = 0;
    while (carried_ - at >= 2) {
        const std::uint32_t unit = unitAt(at);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (carried_ - at < 4 && !ended) break;
            // With no second unit left, 0 fails the test below and the first half is replaced
            // alone.
            const std::uint32_t low = carried_ - at >= 4 ? unitAt(at + 2) : 0;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                put(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                at += 4;
                continue;
            }
        }
        put(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacementCharacter : unit);
        // Half a pair uses up just its own unit; the one after it is read afresh.
        at += 2;
    }
    // An odd byte at the end is half a character.
    if (ended && carried_ - at == 1) {
        put(out, kReplacementCharacter);
        ++at;
    }
    carried_ -= at;
    std::memmove(raw_, raw_ + at, carried_);
    return static_cast<std::size_t>(out - start);
}

}  // namespace tw
