/*
 * Runs byte strings held in memory through TextDecoder and checks the bytes that come out, the
 * characters reported missing and the answer of decoding(). ChunkSource plays the input: the
 * decoder pulls from it through a function pointer and a context, and the tests pull from the
 * decoder in the same way until a read gives zero bytes. Missing characters are collected only
 * after that, with takeMissingBefore. The decoder is given the address of the source, so the
 * source has to stay alive while reading goes on.
 */
#include "params/text_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tw {
namespace {

// Hands out `data` at most `chunk` bytes per read.
struct ChunkSource {
    std::string data;
    std::size_t chunk;
    // Never passes data.size(), so the unsigned subtraction in read cannot wrap.
    std::size_t position = 0;

    static IoResult read(void* context, void* buffer, std::size_t count) {
        auto& self = *static_cast<ChunkSource*>(context);
        // With 11 bytes left, a chunk of 5 and larger requests, the sizes are 5, 5, 1 and then 0.
        // That 0 comes with ok true, so the end is not taken for a failure.
        const std::size_t size = std::min({count, self.chunk, self.data.size() - self.position});
        std::memcpy(buffer, self.data.data() + self.position, size);
        self.position += size;
        return IoResult{true, size, {}};
    }
};

struct Decoded {
    std::string bytes;
    std::vector<TextDecoder::Missing> missing;
    bool decoding = false;
};

Decoded decodeAll(const std::string& data, std::size_t chunk, std::size_t count) {
    ChunkSource source{data, chunk};
    TextDecoder decoder;
    decoder.reset(ChunkSource::read, &source);
    Decoded decoded;
    std::vector<char> buffer(count);
    // The bound ends the loop even if the decoder never reports the end.
    for (int guard = 0; guard < 10000; ++guard) {
        const IoResult got = TextDecoder::read(&decoder, buffer.data(), count);
        EXPECT_TRUE(got.ok);
        EXPECT_LE(got.count, count);
        if (got.count == 0) break;
        decoded.bytes.append(buffer.data(), got.count);
    }
    decoded.decoding = decoder.decoding();
    // Counts callbacks, not places in the output: the callback is given the character alone.
    std::uint64_t offset = 0;
    // The largest 64-bit value as the limit takes every character still held.
    decoder.takeMissingBefore(~std::uint64_t{0}, [&](std::uint32_t character) {
        decoded.missing.push_back({offset++, character});
    });
    return decoded;
}

// Whatever pieces the source hands the bytes over in, and whatever the
// reader asks for, the same code page 437 bytes come out, and the same
// characters are missing.
TEST(TextDecoder, DecodesTheSameInAnyPieces) {
    // Strings with NUL bytes are given a length, as a bare literal would stop at the first one. In
    // the broken UTF-8 case the lone C3 gives one "?" and b survives, while E2 80, cut off by the
    // end, gives one for each byte. In the surrogate case D83D DE00 joins into 1F600, the lone
    // DC00 and the odd last byte q each give FFFD.
    const struct {
        const char* what;
        std::string data;
        std::string bytes;
        std::vector<std::uint32_t> missing;
        bool decoding;
    } cases[] = {
        {"no mark", "=A:\xC3\xA9\x82\r\n", "=A:\xC3\xA9\x82\r\n", {}, false},
        {"half a mark", "\xEF\xBB", "\xEF\xBB", {}, false},
        {"empty", "", "", {}, false},
        {"UTF-8", "\xEF\xBB\xBF\xC3\xA9t\xE2\x94\x9C\n", "\x82t\xC3\n", {}, true},
        {"UTF-8 beyond the code page",
         "\xEF\xBB\xBF"
         "a\xE2\x80\x94"
         "b\xF0\x9F\x98\x80",
         "a?b?",
         {0x2014, 0x1F600},
         true},
        {"UTF-8 broken",
         "\xEF\xBB\xBF"
         "a\xC3"
         "b\xE2\x80",
         "a?b??",
         {0xFFFD, 0xFFFD, 0xFFFD},
         true},
        {"UTF-16 little-endian",
         std::string("\xFF\xFE\xE9\x00\x1C\x25\n\x00", 8),
         "\x82\xC3\n",
         {},
         true},
        {"UTF-16 big-endian", std::string("\xFE\xFF\x00\xE9\x25\x1C", 6), "\x82\xC3", {}, true},
        {"UTF-16 surrogate pair and an odd byte",
         std::string("\xFF\xFE\x3D\xD8\x00\xDEx\x00\x00\xDCq", 11),
         "?x??",
         {0x1F600, 0xFFFD, 0xFFFD},
         true},
        {"UTF-16 Ctrl-Z is a character", std::string("\xFF\xFE\x1A\x01", 4), "?", {0x11A}, true},
    };
    for (const auto& test : cases) {
        // A chunk of 1 splits the mark and every longer sequence; 512 holds any of these inputs
        // whole.
        for (const std::size_t chunk : {1u, 2u, 3u, 5u, 512u}) {
            for (const std::size_t count : {4u, 7u, 512u}) {
                SCOPED_TRACE(std::string(test.what) + " chunk " + std::to_string(chunk) +
                             " count " + std::to_string(count));
                const Decoded decoded = decodeAll(test.data, chunk, count);
                EXPECT_EQ(decoded.bytes, test.bytes);
                EXPECT_EQ(decoded.decoding, test.decoding);
                std::vector<std::uint32_t> missing;
                for (const auto& one : decoded.missing) missing.push_back(one.character);
                EXPECT_EQ(missing, test.missing);
            }
        }
    }
}

// Each missing character is kept with its place in what was handed on, so
// that it is told with the parameter it stands in.
TEST(TextDecoder, KeepsThePlaceOfEachMissingCharacter) {
    ChunkSource source{
        "\xEF\xBB\xBF"
        "ab\xE2\x80\x94\ncd\xE6\x97\xA5\n",
        2};
    TextDecoder decoder;
    decoder.reset(ChunkSource::read, &source);
    char buffer[64];
    std::string handed;
    // Everything is read before anything is taken, so both missing characters are waiting at once.
    for (IoResult got; (got = TextDecoder::read(&decoder, buffer, sizeof buffer)).count != 0;) {
        handed.append(buffer, got.count);
    }
    EXPECT_EQ(handed, "ab?\ncd?\n");
    std::vector<std::uint32_t> first;
    // Places count output bytes: the first "?" is at 2 and the second at 6, so a limit of 4 takes
    // only the first. In the input the dash starts at byte 5, which this limit would not reach.
    decoder.takeMissingBefore(4, [&](std::uint32_t character) { first.push_back(character); });
    EXPECT_EQ(first, std::vector<std::uint32_t>{0x2014});
    std::vector<std::uint32_t> second;
    // The first character is not given again, because the earlier call took it.
    decoder.takeMissingBefore(8, [&](std::uint32_t character) { second.push_back(character); });
    EXPECT_EQ(second, std::vector<std::uint32_t>{0x65E5});
}

}  // namespace
}  // namespace tw
