#include "shared/text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tw {
namespace {

std::string upperByteByByte(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Every byte value at every place of texts of every length up to three
// words, the rest of each text random: only a-z change.
TEST(ToUpperAscii, ChangesOnlyTheLettersAToZ) {
    std::mt19937 random(80);
    for (std::size_t length = 1; length <= 24; ++length) {
        for (std::size_t place = 0; place < length; ++place) {
            for (int value = 1; value < 256; ++value) {
                std::string text(length, ' ');
                for (char& c : text) c = static_cast<char>(1 + random() % 255);
                text[place] = static_cast<char>(value);
                std::string changed = text;
                toUpperAscii(changed.data());
                ASSERT_EQ(changed, upperByteByByte(text))
                    << "length " << length << ", byte " << value << " at " << place;
            }
        }
    }
}

}  // namespace
}  // namespace tw
