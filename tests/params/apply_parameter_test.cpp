/*
 * Checks what one parameter, such as "=RETRYDELAY:10", does to a setup image and what is shown for
 * it. The tests hand a start image and the text to `apply`, which works on a copy and returns the
 * new image, the shown text and any failure message together. They then compare the named field
 * with the expected bytes or value, and several also check that nothing outside it changed. The
 * cases cover the three leading signs for numbers, flags and strings, and the messages for
 * parameters that are refused.
 */
#include "params/apply_parameter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "items/item_table.h"
#include "items/item_values.h"
#include "memory_platform.h"
#include "setup_builder.h"
#include "shared/fail.h"

namespace tw {
namespace {

// What one parameter led to. `failure` stays empty on success; after a failure `out` is empty, as
// nothing was shown.
struct Applied {
    SetupImage image;
    std::string out;
    std::string failure;
};

Applied apply(const SetupImage& start, const std::string& parameter) {
    Applied result{start, "", ""};
    MemoryPlatform platform;
    // Room for 80 characters and a NUL. strncpy adds no NUL when the text is longer, so the last
    // byte is set by hand. "=LOGFILE:" with 75 X is cut to 80 characters here, which leaves 71 X,
    // still one more than the field takes.
    char text[81];
    std::strncpy(text, parameter.c_str(), sizeof text);
    text[80] = '\0';
    try {
        ParameterOutcome outcome;
        applyParameter(result.image, text, outcome);
        // Reached only when applyParameter did not throw. It is given the changed image, so the
        // line shows what was stored and not what was typed.
        tellOutcome(platform, result.image, outcome);
    } catch (const Failure& failure) {
        result.failure = failure.message;
    }
    result.out = platform.out;
    return result;
}

// Returns all bytes of the field, NULs included, so that a comparison also sees what is left
// behind the end of the text.
std::string field(const SetupImage& image, const char* name) {
    const ItemDef& item = *findItem(name);
    return std::string(reinterpret_cast<const char*>(image.bytes + item.offset), item.size);
}

// Asserts that no byte outside the named item's field changed.
void expectOnlyFieldChanged(const SetupImage& before, const SetupImage& after, const char* name) {
    const ItemDef& item = *findItem(name);
    for (std::size_t index = 0; index < kSetupSize; ++index) {
        // Skips the field, from its offset up to but not including offset + size. A flag's field
        // is skipped whole, so changes to its neighbouring flags need a check of their own.
        if (index >= item.offset && index < item.offset + item.size) continue;
        ASSERT_EQ(before.bytes[index], after.bytes[index])
            << "byte " << index << " changed by " << name;
    }
}

TEST(ApplyParameter, NumbersFollowTheOldRules) {
    const SetupImage start = SetupBuilder()
                                 .number("RETRYDELAY", 10)
                                 .number("MODEMBAUD", 2400)
                                 .patternUnnamedBytes()
                                 .sealed();
    // Results wrap at the field's width: 10 + 300 = 310 is stored in one byte as 54, and 10 - 20
    // as 246. In two bytes 2400 - 2401 becomes 65535. Reading stops at the first character that
    // does not fit, so "12X" gives 12 and "+ 5" gives 0. A missing number counts as 0, which "="
    // stores and "+" or "-" leaves without effect.
    struct Case {
        const char* parameter;
        const char* item;
        std::uint32_t value;
    } cases[] = {
        {"=RETRYDELAY:10", "RETRYDELAY", 10},
        {"+RETRYDELAY:300", "RETRYDELAY", 54},
        {"-RETRYDELAY:20", "RETRYDELAY", 246},
        {"=RETRYDELAY:ABC", "RETRYDELAY", 0},
        {"=RETRYDELAY: 15", "RETRYDELAY", 15},
        {"=RETRYDELAY:\t\v 15", "RETRYDELAY", 15},
        {"=RETRYDELAY:12X", "RETRYDELAY", 12},
        {"=RETRYDELAY:+5", "RETRYDELAY", 5},
        {"=RETRYDELAY:+ 5", "RETRYDELAY", 0},
        {"=RETRYDELAY:-1", "RETRYDELAY", 255},
        {"=RETRYDELAY:--1", "RETRYDELAY", 0},
        {"=RETRYDELAY", "RETRYDELAY", 0},
        {"+RETRYDELAY", "RETRYDELAY", 10},
        {"-RETRYDELAY", "RETRYDELAY", 10},
        {"-RETRYDELAY:-5", "RETRYDELAY", 15},
        {"=MODEMBAUD:38400", "MODEMBAUD", 38400},
        {"=MODEMBAUD:65536", "MODEMBAUD", 0},
        {"=MODEMBAUD:4294967297", "MODEMBAUD", 1},  // wraps beyond 32 bits
        {"+MODEMBAUD:65000", "MODEMBAUD", (2400 + 65000) % 65536},
        {"-MODEMBAUD:2401", "MODEMBAUD", 65535},
        {"-MODEMBAUD:32768", "MODEMBAUD", (2400 + 32768) % 65536},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.parameter);
        Applied result = apply(start, test.parameter);
        ASSERT_EQ(result.failure, "");
        EXPECT_EQ(getItemValue(result.image, *findItem(test.item)), test.value);
        expectOnlyFieldChanged(start, result.image, test.item);
        char line[64];
        // The expected line is made from the wrapped value: after +RETRYDELAY:300 it reads 54.
        std::snprintf(line, sizeof line, "* %15s: %u\n", test.item, test.value);
        EXPECT_EQ(result.out, line);
    }
}

TEST(ApplyParameter, FlagsChangeOnlyTheirBitExceptWithEquals) {
    const SetupImage start =
        SetupBuilder().number("REQALL", 0xF2).number("NOUNLISTED", 0x80000001u).sealed();
    // "+" adds the item's bit to the field (0xF2 with 0x04 gives 0xF6) and "-" takes it out (0xF2
    // without 0x02 gives 0xF0). "=" stores the bit alone and so clears every other flag in the
    // field: 0xF2 becomes 0x04. Text after the colon has no say, so +LIMITED_ANSWER:OFF still
    // switches on.
    struct Case {
        const char* parameter;
        const char* item;
        std::uint32_t field;
        const char* shown;
    } cases[] = {
        {"=REQLISTED", "REQLISTED", 0x04, "On"},
        {"+REQLISTED", "REQLISTED", 0xF6, "On"},
        {"-REQNONE", "REQNONE", 0xF0, "Off"},
        {"-REQLISTED", "REQLISTED", 0xF2, "Off"},
        {"+LIMITED_ANSWER:OFF", "LIMITED_ANSWER", 0x80004001u, "On"},
        {"=LIMITED_ANSWER", "LIMITED_ANSWER", 0x00004000u, "On"},
        {"-NOUNLISTED", "NOUNLISTED", 0x80000000u, "Off"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.parameter);
        Applied result = apply(start, test.parameter);
        ASSERT_EQ(result.failure, "");
        // getItemValue gives the whole field, so the flags beside the named one are checked here
        // too.
        EXPECT_EQ(getItemValue(result.image, *findItem(test.item)), test.field);
        expectOnlyFieldChanged(start, result.image, test.item);
        EXPECT_EQ(result.out, "* " + std::string(15 - std::strlen(test.item), ' ') + test.item +
                                  ": " + test.shown + "\n");
    }
}

TEST(ApplyParameter, StringsStayInsideTheirField) {
    // Fills POSTFIX up to its closing NUL, so that an append finds no room at all. PREFIX, with 28
    // characters, has room for two more.
    std::string fullPrefix(30, 'P');
    const SetupImage start = SetupBuilder()
                                 .text("LOGFILE", "C:\\TW\\TW.LOG.LOG")
                                 .text("PREFIX", std::string(28, 'P').c_str())
                                 .text("POSTFIX", fullPrefix.c_str())
                                 .patternUnnamedBytes()
                                 .sealed();
    // "-" cuts one ".LOG" out of the text and moves the rest up. The text ends four characters
    // earlier, at a new NUL, but the old bytes behind that NUL are not cleared, so "LOG" remains
    // there.
    std::string logAfterCut = "C:\\TW\\TW.LOG";
    logAfterCut += '\0';
    logAfterCut += "LOG";
    logAfterCut += std::string(71 - logAfterCut.size(), '\0');
    // Text that does not fit is cut so that a NUL stays at the end: 70 of the X go into LOGFILE's
    // 71 bytes, and "AB" of "ABC" into PREFIX. Cutting text that does not occur, or giving "+" or
    // "-" no text, changes nothing.
    struct Case {
        std::string parameter;
        const char* item;
        std::string field;
    } cases[] = {
        {"=LOGFILE:C:\\TW\\NEW.LOG", "LOGFILE", "C:\\TW\\NEW.LOG" + std::string(58, '\0')},
        {"=LOGFILE", "LOGFILE", std::string(71, '\0')},
        {"=LOGFILE:" + std::string(75, 'X'), "LOGFILE", std::string(70, 'X') + '\0'},
        {"=LOGFILE:C:\\A:B", "LOGFILE", "C:\\A:B" + std::string(65, '\0')},
        {"-LOGFILE:.LOG", "LOGFILE", logAfterCut},
        {"-LOGFILE:.DOC", "LOGFILE", "C:\\TW\\TW.LOG.LOG" + std::string(55, '\0')},
        {"-LOGFILE", "LOGFILE", "C:\\TW\\TW.LOG.LOG" + std::string(55, '\0')},
        {"+LOGFILE", "LOGFILE", "C:\\TW\\TW.LOG.LOG" + std::string(55, '\0')},
        {"+PREFIX:ABC", "PREFIX", std::string(28, 'P') + "AB" + '\0'},
        {"+POSTFIX:ABC", "POSTFIX", fullPrefix + '\0'},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.parameter);
        Applied result = apply(start, test.parameter);
        ASSERT_EQ(result.failure, "");
        EXPECT_EQ(field(result.image, test.item), test.field);
        expectOnlyFieldChanged(start, result.image, test.item);
    }
}

TEST(ApplyParameter, StringEqualsLeavesTheLastByteAndPlusWritesOneNul) {
    SetupImage start = SetupBuilder().sealed();
    // With no zero byte in the field beforehand, each NUL found afterwards was written by the
    // parameter.
    std::memset(start.bytes + 11, 'Z', 71);  // LOGFILE with no NUL at all
    Applied set = apply(start, "=LOGFILE:AB");
    EXPECT_EQ(field(set.image, "LOGFILE"), "AB" + std::string(68, '\0') + "Z");
    // The bytes behind the NUL show how far an append writes: X replaces the NUL, one new NUL
    // replaces C, and DEF stays.
    std::memcpy(start.bytes + 11, "AB\0CDEF", 7);
    Applied append = apply(start, "+LOGFILE:X");
    EXPECT_EQ(field(append.image, "LOGFILE").substr(0, 8), std::string("ABX\0DEF", 7) + "Z");
    // Cutting A moves B and its NUL up by one. The old NUL stays behind them, hence two in a row
    // before CDEF.
    Applied cut = apply(start, "-LOGFILE:A");
    EXPECT_EQ(field(cut.image, "LOGFILE").substr(0, 8), std::string("B\0\0CDEF", 7) + "Z");
}

// Six letters give the same eight asterisks as a password of any other tested length, and clearing
// it shows nothing.
TEST(ApplyParameter, PasswordEchoNeverShowsText) {
    const SetupImage start = SetupBuilder().sealed();
    EXPECT_EQ(apply(start, "=SLAVEPWD:SECRET").out, "*        SLAVEPWD: ********\n");
    EXPECT_EQ(apply(start, "=SLAVEPWD").out, "*        SLAVEPWD: \n");
}

TEST(ApplyParameter, BadParametersFailWithTheirMessage) {
    const SetupImage start = SetupBuilder().sealed();
    // A first character other than "=", "+" or "-" makes the parameter invalid, and the message
    // repeats it whole. With a proper sign but no such item, the message repeats the text up to
    // the colon, so "+:1" is told as "+".
    struct Case {
        const char* parameter;
        const char* message;
    } cases[] = {
        {"*LOGFILE", "Invalid parameter: *LOGFILE\a\n"},
        {"", "Invalid parameter: \a\n"},
        {"LOGFILE:=X", "Invalid parameter: LOGFILE:=X\a\n"},
        {"=FOO:1", "Unknown item specified: =FOO\a\n"},
        {"=", "Unknown item specified: =\a\n"},
        {"+:1", "Unknown item specified: +\a\n"},
        {"=logfile:x", "Unknown item specified: =logfile\a\n"},  // upper-casing is the driver's
    };
    for (const auto& test : cases) {
        Applied result = apply(start, test.parameter);
        EXPECT_EQ(result.failure, test.message);
        EXPECT_EQ(result.out, "");
        // A refused parameter must leave the image exactly as it was, with no byte already written
        // when the failure is thrown.
        EXPECT_EQ(std::memcmp(result.image.bytes, start.bytes, kSetupSize), 0);
    }
}

}  // namespace
}  // namespace tw
