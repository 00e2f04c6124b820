#include "shared/code_page_437.h"

#include <gtest/gtest.h>

#include <string>

namespace tw {
namespace {

// Only well-formed UTF-8 that goes beyond ASCII counts as typed on a UTF-8
// host; other bytes may be code page 437 text and are stored as they are.
TEST(CodePage437, TellsUtf8BeyondAsciiFromOtherBytes) {
    const struct {
        const char* text;
        bool utf8;
    } cases[] = {
        {"CAF\xC3\xA9", true},        // é
        {"\xE2\x80\x94", true},       // an em dash
        {"\xF0\x9F\x98\x80", true},   // beyond the basic plane
        {"CAFE", false},              // ASCII alone
        {"CAF\x82", false},           // code page 437's é
        {"\xC3", false},              // cut short
        {"\xC0\xAF", false},          // over-long
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xC3\xA9\x82", false},      // UTF-8, then a stray byte
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(isNonAsciiUtf8(test.text), test.utf8);
    }
}

// Each character the code page lacks, and each byte that is not UTF-8,
// becomes "?" and is told with its place.
TEST(CodePage437, ReplacesWhatItLacksAndTellsWhere) {
    std::string told;
    const std::string bytes = codePage437Replacing(
        "a\xC3\xA9\xE2\x80\x94z\xFF", [&](std::size_t at, std::uint32_t character) {
            told += std::to_string(at) + ":" + std::to_string(character) + " ";
        });
    EXPECT_EQ(bytes, "a\x82?z?");
    EXPECT_EQ(told, "2:8212 4:65533 ");
}

}  // namespace
}  // namespace tw
