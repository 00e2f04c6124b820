#include "params/import_items.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "driver/json_output.h"
#include "items/item_table.h"
#include "items/item_values.h"
#include "memory_platform.h"
#include "setup/save_setup.h"
#include "setup_builder.h"
#include "shared/fail.h"

namespace tw {
namespace {

std::string bytesOf(const SetupImage& image) {
    return std::string(reinterpret_cast<const char*>(image.bytes), kSetupSize);
}

// A sealed image whose item fields hold random bytes: texts of any byte but
// NUL, ended anywhere in their field or, unless `ended`, filling it without
// an end byte.
SetupImage randomSetup(std::mt19937& random, bool ended) {
    SetupImage image = SetupBuilder().patternUnnamedBytes().sealed();
    for (const ItemDef& item : kItemTable) {
        std::uint8_t* field = image.bytes + item.offset;
        for (std::size_t index = 0; index < item.size; ++index) {
            field[index] = static_cast<std::uint8_t>(random());
        }
        if (item.kind != ItemKind::String) continue;
        if (random() % 2 == 0) field[random() % item.size] = 0;
        if (ended && std::memchr(field, 0, item.size) == nullptr) field[item.size - 1] = 0;
    }
    sealSetup(image);
    return image;
}

// Whether a byte belongs to an item's field.
std::vector<bool> itemBytes() {
    std::vector<bool> owned(kSetupSize, false);
    for (const ItemDef& item : kItemTable) {
        for (std::size_t index = 0; index < item.size; ++index) owned[item.offset + index] = true;
    }
    return owned;
}

// The whole round trip through the tool: --export --json --with-secrets of
// one random image (its texts ended within their fields, as the tool stores
// them), --import of it into another, and every item is equal while no byte
// outside the items moved.
TEST(ImportItems, ExportWithSecretsImportedElsewhereGivesEqualItems) {
    std::mt19937 random(20261216);
    const std::vector<bool> owned = itemBytes();
    for (int round = 0; round < 10000; ++round) {
        SCOPED_TRACE(round);
        const SetupImage source = randomSetup(random, true);
        const SetupImage target = randomSetup(random, false);
        MemoryPlatform platform;
        platform.addFile("SOURCE.TW", bytesOf(source));
        platform.addFile("TARGET.TW", bytesOf(target));
        const char* exportRun[] = {"twtune", "SOURCE.TW", "--export", "--json", "--with-secrets"};
        ASSERT_EQ(runTwtune(platform, 5, exportRun), 0) << platform.err;
        platform.addFile("SOURCE.JSON", platform.out);
        const char* importRun[] = {"twtune", "TARGET.TW", "--quiet", "--import", "source.json"};
        ASSERT_EQ(runTwtune(platform, 5, importRun), 0) << platform.err;

        const std::string written = platform.contents("TARGET.TW");
        ASSERT_EQ(written.size(), kSetupSize);
        SetupImage result;
        std::memcpy(result.bytes, written.data(), kSetupSize);
        for (const ItemDef& item : kItemTable) {
            ASSERT_TRUE(sameItemValue(result, source, item)) << item.name;
        }
        for (std::size_t at = kDataOffset; at < kFileCrcOffset; ++at) {
            if (!owned[at]) {
                ASSERT_EQ(result.bytes[at], target.bytes[at]) << at;
            }
        }
    }
}

// A flag is set or cleared alone; a text keeps its case and its code page
// 437 characters; a number takes the whole range of its field.
TEST(ImportItems, StoresEachValueExactly) {
    SetupImage image = SetupBuilder().flag("CLOCK").flag("NULLMODEM").sealed();
    std::vector<std::string> told;
    importItems(image,
                R"({"clock": false, "Limited_Answer": true, "LOGFILE": "c:\\tw\\Été.log",
                    "MODEMBAUD": 65535, "SLAVEPWD": "pw"})",
                "X.JSON", false,
                [&](const ParameterOutcome& outcome) { told.push_back(outcome.item->name); });
    EXPECT_EQ(told, (std::vector<std::string>{"CLOCK", "LIMITED_ANSWER", "LOGFILE", "MODEMBAUD",
                                              "SLAVEPWD"}));
    const ItemDef& clock = *findItem("CLOCK");
    EXPECT_EQ(getItemValue(image, clock),
              findItem("NULLMODEM")->mask | findItem("LIMITED_ANSWER")->mask);
    EXPECT_STREQ(reinterpret_cast<const char*>(image.bytes + findItem("LOGFILE")->offset),
                 "c:\\tw\\\x90t\x82.log");
    EXPECT_EQ(getItemValue(image, *findItem("MODEMBAUD")), 65535u);
}

// Numbers as JSON writes them: -0 is 0, and a whole number may be written
// with a fraction or an exponent.
TEST(ImportItems, TakesAWholeNumberInAnyJsonForm) {
    for (const char* number : {"-0", "0.0", "-0.0", "7.0", "7e0", "0.7e1"}) {
        SCOPED_TRACE(number);
        SetupImage image = SetupBuilder().number("RETRYDELAY", 30).sealed();
        importItems(image, std::string(R"({"RETRYDELAY": )") + number + "}", "X.JSON", true,
                    [](const ParameterOutcome&) {});
        EXPECT_EQ(getItemValue(image, *findItem("RETRYDELAY")),
                  std::strchr(number, '7') != nullptr ? 7u : 0u);
    }
}

// A document exported without --with-secrets holds the password's mask: the
// target keeps its own password, and the warning says so, or a strict run
// refuses it.
TEST(ImportItems, LeavesThePasswordAsItIsForItsMask) {
    SetupImage image = SetupBuilder().text("SLAVEPWD", "OURS").sealed();
    std::vector<std::string> warnings;
    importItems(image, R"({"SLAVEPWD": "********", "RETRYDELAY": 9})", "X.JSON", false,
                [&](const ParameterOutcome& outcome) {
                    for (std::size_t index = 0; index < outcome.warnings.count; ++index) {
                        warnings.emplace_back(outcome.warnings.lines[index].text());
                    }
                });
    EXPECT_STREQ(reinterpret_cast<const char*>(image.bytes + findItem("SLAVEPWD")->offset), "OURS");
    EXPECT_EQ(getItemValue(image, *findItem("RETRYDELAY")), 9u);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Warning: SLAVEPWD holds the mask \"********\" of a listing, not a "
                            "password; the password was left as it is\n"}));
}

// Anything that cannot be stored exactly, and any document that is not JSON
// or names an item twice, fails the whole import, naming the document,
// before any value is stored.
TEST(ImportItems, RefusesWhatItCannotStoreExactly) {
    const struct {
        std::string document;
        const char* message;
        bool strict = false;
    } cases[] = {
        {R"({"RETRYDELAY": 5, "NOSUCH": 1})", "X.JSON: no item is named \"NOSUCH\"\n"},
        {R"({"CLOCK": 1})", "X.JSON: CLOCK is a flag item and takes true or false\n"},
        {R"({"CLOCK": [true]})", "X.JSON: CLOCK is a flag item and takes true or false\n"},
        {R"({"RETRYDELAY": 256})", "X.JSON: RETRYDELAY holds 0 to 255, not 256\n"},
        {R"({"RETRYDELAY": 256.0})", "X.JSON: RETRYDELAY holds 0 to 255, not 256\n"},
        {R"({"RETRYDELAY": -1})", "X.JSON: RETRYDELAY holds 0 to 255, not -1\n"},
        {R"({"RETRYDELAY": 1.5})",
         "X.JSON: RETRYDELAY is a variable item and takes a whole number from 0 to 255\n"},
        {R"({"RETRYDELAY": "5"})",
         "X.JSON: RETRYDELAY is a variable item and takes a whole number from 0 to 255\n"},
        {R"({"RETRYDELAY": {"a": 1}})",
         "X.JSON: RETRYDELAY is a variable item and takes a whole number from 0 to 255\n"},
        {R"({"RETRYDELAY": 1e400})", "X.JSON: not JSON: number overflow parsing '1e400'\n"},
        {R"({"BBSNAME": 5})", "X.JSON: BBSNAME is a string item and takes a text\n"},
        // The field's last byte stays for the NUL that ends the text.
        {R"({"BBSNAME": "12345678901"})", "X.JSON: BBSNAME holds at most 10 characters, not 11\n"},
        {R"({"BBSNAME": "\u20ac"})",
         "X.JSON: BBSNAME holds \"\u20ac\" (U+20AC), which code page 437 does not have\n"},
        {R"({"SLAVEPWD": "\u65e5"})",
         "X.JSON: SLAVEPWD holds a character that code page 437 does not have\n"},
        {R"({"BBSNAME": "a\u0000b"})",
         "X.JSON: BBSNAME holds a NUL character, which would end the text\n"},
        {R"({"SLAVEPWD": "********"})",
         "X.JSON: SLAVEPWD holds the mask \"********\" of a listing, not the password; export "
         "with --with-secrets\n",
         true},
        {R"(["RETRYDELAY"])", "X.JSON: not a JSON object of item names and values\n"},
        {"5", "X.JSON: not a JSON object of item names and values\n"},
        // Keys given twice, in the same case or another.
        {R"({"RetryDelay": "x", "RetryDelay": 6})",
         "X.JSON: the key \"RetryDelay\" is given twice (\"RetryDelay\" before it)\n"},
        {R"({"RetryDelay": 1, "retrydelay": 2})",
         "X.JSON: the key \"retrydelay\" is given twice (\"RetryDelay\" before it)\n"},
        // Input after the document, after a NUL too.
        {std::string(R"({"RETRYDELAY": 5})") + '\0' + "junk",
         "X.JSON: not JSON: a NUL byte at line 1, column 18\n"},
        {"{\"RETRYDELAY\": 5}\n{}",
         "X.JSON: not JSON: parse error at line 2, column 1: syntax error while parsing value - "
         "unexpected '{'; expected end of input\n"},
        {std::string("\xFF\xFE{\0}\0", 6),
         "X.JSON: not JSON: it is UTF-16 (it begins with a UTF-16 byte-order mark); JSON is read "
         "in UTF-8\n"},
        // What the library read last, which may be a password, is not told.
        {R"({"SLAVEPWD": "TOPSECRET)",
         "X.JSON: not JSON: parse error at line 1, column 24: syntax error while parsing value - "
         "invalid string: missing closing quote\n"},
        {"{\"CLOCK\": tru}",
         "X.JSON: not JSON: parse error at line 1, column 14: syntax error while parsing value - "
         "invalid literal\n"},
        {"{\"CLOCK\": true,}",
         "X.JSON: not JSON: parse error at line 1, column 16: syntax error while parsing object "
         "key - unexpected '}'; expected string literal\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.document);
        SetupImage image = SetupBuilder().number("RETRYDELAY", 30).sealed();
        const std::string before = bytesOf(image);
        try {
            importItems(image, test.document, "X.JSON", test.strict,
                        [](const ParameterOutcome&) {});
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.message, test.message);
            EXPECT_TRUE(failure.onStandardError);
        }
        EXPECT_EQ(bytesOf(image), before);
    }
}

}  // namespace
}  // namespace tw
