#include "platform/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tw {
namespace {

// Bytes typed at once: each follows the one before it without delay.
class TypedBytes final : public KeyBytes {
  public:
    explicit TypedBytes(std::string bytes) : bytes_(std::move(bytes)) {}
    bool next(unsigned char& byte) override { return following(byte); }
    bool following(unsigned char& byte) override {
        if (at_ == bytes_.size()) return false;
        byte = static_cast<unsigned char>(bytes_[at_++]);
        return true;
    }
    std::string left() const { return bytes_.substr(at_); }

  private:
    std::string bytes_;
    std::size_t at_ = 0;
};

TEST(TerminalKeys, OneKeyPressIsOneKeyWithNothingLeftBehind) {
    struct Case {
        const char* typed;
        int key;
        const char* left;
    };
    const Case cases[] = {
        {"\r", kEnterKey, ""},
        {"\nx", kEnterKey, "x"},
        {"ab", 'a', "b"},
        {"\x1b", 27, ""},                 // ESC alone
        {"\x1b[Ax", kOtherKey, "x"},      // an arrow
        {"\x1b[15;2~x", kOtherKey, "x"},  // a function key with Shift
        {"\x1b[[Ax", kOtherKey, "x"},     // the Linux console's F1
        {"\x1bOPx", kOtherKey, "x"},      // F1 elsewhere
        {"\x1bxy", kOtherKey, "y"},       // Alt with a key
        {"\xc3\xa9x", 0xc3, "x"},         // a UTF-8 character, by its lead byte
        {"\xe2\x82\xacx", 0xe2, "x"},
        {"", kOtherKey, ""},  // the end of input
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(test.typed)));
        TypedBytes bytes(test.typed);
        EXPECT_EQ(readTerminalKey(bytes), test.key);
        EXPECT_EQ(bytes.left(), test.left);
    }
}

TEST(TerminalKeys, InputThatIsNoTerminalGivesOneBytePerKey) {
    TypedBytes bytes("\x1b[A\n");
    EXPECT_EQ(readPipedKey(bytes), 27);
    EXPECT_EQ(readPipedKey(bytes), '[');
    EXPECT_EQ(readPipedKey(bytes), 'A');
    EXPECT_EQ(readPipedKey(bytes), kEnterKey);
    EXPECT_EQ(readPipedKey(bytes), kOtherKey);
}

}  // namespace
}  // namespace tw
