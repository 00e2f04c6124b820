// Arbitrary parameter texts applied in turn to a valid setup image, one text
// per line of the input.  The first byte picks the image and whether the
// texts are taken in upper case, as the driver takes them, or as they come.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "items/item_table.h"
#include "items/item_values.h"
#include "memory_platform.h"
#include "params/apply_parameter.h"
#include "params/parameter_source.h"
#include "setup/load_setup.h"
#include "setup/save_setup.h"
#include "setup_builder.h"
#include "shared/fail.h"
#include "shared/text.h"

namespace tw {
namespace {

// Bounds the work of one input: applyAll copies and compares a whole image for each text, so lines
// past the 256th are ignored.
constexpr std::size_t kMaxTexts = 256;

// Each image is built once, on the first call, and lent by const reference; applyAll changes a
// copy, so no input sees what an earlier one did.
const SetupImage& startingImage(bool demo) {
    static const SetupImage demoImage = demoSetup();
    static const SetupImage patterned = SetupBuilder().patternUnnamedBytes().sealed();
    return demo ? demoImage : patterned;
}

// The item named the way applyParameter reads a name: the text after the
// prefix up to the first colon.
const ItemDef* namedItem(const char* text) {
    // The name ends at the first colon or, without one, at the NUL: "=INIT1:S0=1" gives "INIT1",
    // "+CLOCK" gives "CLOCK". The caller must have seen a prefix first, since in an empty text
    // text + 1 lies past the NUL.
    const std::string name(text + 1, std::strcspn(text + 1, ":"));
    return findItem(name.c_str());
}

// The failure's message, with the password's value masked.
std::string expectedFailure(const char* text) {
    // An empty text ends here too, its first character being the NUL.
    if (text[0] != '=' && text[0] != '+' && text[0] != '-') {
        return "Invalid parameter: " + shownParameter(text, kTypedAsBytes) + "\a\n";
    }
    // The leading 1 keeps the prefix in the message, while the colon and value stay out: "=ZZZ:1"
    // is told as "=ZZZ".
    return "Unknown item specified: " + std::string(text, 1 + std::strcspn(text + 1, ":")) + "\a\n";
}

// The echo: one line that starts with the item's right-aligned name.
void checkEcho(const std::string& out, const ItemDef& item) {
    std::string head =
        "* " + std::string(kMaxItemName - std::strlen(item.name), ' ') + item.name + ": ";
    require(out.compare(0, head.size(), head) == 0, "echo names the item");
    // The first line feed must also be the last character. The test for empty is needed because
    // size() - 1 would wrap to npos, just what find returns when there is no line feed.
    require(!out.empty() && out.find('\n') == out.size() - 1,
            "echo is one line ending in a line feed");
}

ItemValue valueOf(const SetupImage& image, const ItemDef& item) {
    ItemValue value;
    readItemValue(image, item, value);
    return value;
}

bool sameValue(const ItemValue& first, const ItemValue& second) {
    return first.field == second.field && std::strcmp(first.text, second.text) == 0;
}

// Each warning is one line, told after the echo.
void checkWarnings(const Warnings& warnings) {
    require(warnings.count <= Warnings::kMax, "at most three warnings");
    for (std::size_t index = 0; index < warnings.count; ++index) {
        const std::string_view line = warnings.lines[index].text();
        // A size above 1 rules out both the empty line and a lone line feed.
        require(line.size() > 1 && line.find('\n') == line.size() - 1,
                "a warning is one line ending in a line feed");
    }
}

void checkItemChange(const SetupImage& before, const SetupImage& after, const ItemDef& item,
                     const char* text) {
    // The field is the bytes from offset up to, not including, fieldEnd; the two comparisons below
    // cover everything on either side of it.
    const std::size_t fieldEnd = item.offset + std::size_t{item.size};
    require(std::memcmp(before.bytes, after.bytes, item.offset) == 0 &&
                std::memcmp(before.bytes + fieldEnd, after.bytes + fieldEnd,
                            kSetupSize - fieldEnd) == 0,
            "nothing outside the item's field changes");
    const char prefix = text[0];
    if (item.kind == ItemKind::Flag) {
        const std::uint32_t old = getItemValue(before, item);
        // '=' also clears the field's other bits. With old 0101 and mask 0010, '=' gives 0010, '+'
        // gives 0111 and '-' leaves 0101.
        const std::uint32_t expected = prefix == '='   ? item.mask
                                       : prefix == '+' ? old | item.mask
                                                       : old & ~item.mask;
        require(getItemValue(after, item) == expected, "a flag parameter sets exactly its bits");
    }
    if (item.kind == ItemKind::String) {
        const char* field = reinterpret_cast<const char*>(after.bytes + item.offset);
        // strnlen returns item.size when it meets no NUL, so a smaller result proves that the
        // terminator lies inside the field.
        require(strnlen(field, item.size) < item.size, "a text field keeps its terminator");
        if (prefix == '=') {
            const char* colon = std::strchr(text, ':');
            const char* value = colon == nullptr ? "" : colon + 1;
            // A field of 10 bytes is compared over 9 characters, the last byte being the
            // terminator's. A shorter value must match up to its NUL, and without a colon the
            // field must be empty.
            require(std::strncmp(field, value, item.size - 1u) == 0,
                    "'=' stores the value, cut to the room");
        }
    }
}

// Needs at least the mode byte. Bit 0 clear means upper case and bit 1 set means the demo image,
// so 2 applies upper-case texts to the demo image. The texts build on each other: each starts from
// the image the last one left.
void applyAll(const std::uint8_t* data, std::size_t size) {
    const bool upperCase = (data[0] & 1) == 0;
    SetupImage image = startingImage((data[0] & 2) != 0);
    MemoryPlatform platform;
    const char* piece = reinterpret_cast<const char*>(data + 1);
    const char* end = reinterpret_cast<const char*>(data + size);
    // An empty line in the middle is applied as an empty text, but a line feed at the very end
    // adds none.
    for (std::size_t count = 0; piece < end && count < kMaxTexts; ++count) {
        const char* lineEnd = static_cast<const char*>(
            std::memchr(piece, '\n', static_cast<std::size_t>(end - piece)));
        if (lineEnd == nullptr) lineEnd = end;
        // As a command-line argument is taken: at most 80 characters, ended by a NUL.
        char text[kMaxParameter + 1];
        // The input has no terminator of its own; the string supplies it. A NUL within the line
        // ends the text there.
        const std::string line(piece, lineEnd);
        copyCut(text, line.c_str(), kMaxParameter);
        piece = lineEnd + 1;
        if (upperCase) toUpperAscii(text);

        // applyParameter gets a writable text, so the checks use this copy, taken after the change
        // of case to match what it was given.
        const std::string original = text;
        // Null stands for a missing prefix as well as for an unknown name, the two cases in which
        // the parameter must fail.
        const ItemDef* item =
            (text[0] == '=' || text[0] == '+' || text[0] == '-') ? namedItem(text) : nullptr;
        const SetupImage before = image;
        ParameterOutcome outcome;
        try {
            applyParameter(image, text, outcome);
        } catch (const Failure& failure) {
            require(item == nullptr, "a parameter naming a known item does not fail");
            require(failure.message == expectedFailure(original.c_str()), "failure message");
            require(std::memcmp(before.bytes, image.bytes, kSetupSize) == 0,
                    "a failing parameter changes nothing");
            require(outcome.item == nullptr, "a failing parameter tells of no item");
            continue;
        }
        require(item != nullptr, "only a parameter naming a known item succeeds");
        require(outcome.item == item, "the outcome names the item the text names");
        require(sameValue(outcome.before, valueOf(before, *item)) &&
                    sameValue(outcome.after, valueOf(image, *item)),
                "the outcome holds the item's value before and after");
        checkItemChange(before, image, *item, original.c_str());
        checkWarnings(outcome.warnings);
        // The echo, as the run prints it from the outcome.
        platform.out.clear();
        // The platform serves all the texts, so without the clearing above checkEcho would find
        // earlier echoes in front of this one.
        printItem(platform, image, *outcome.item);
        checkEcho(platform.out, *item);
    }
    // checkItemChange lets nothing outside an item's field move, the stored checksums included, so
    // they are out of date until the image is sealed here.
    sealSetup(image);
    try {
        verifySetup(image);
    } catch (const Failure&) {
        require(false, "a sealed image verifies after any parameters");
    }
}

}  // namespace
}  // namespace tw

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no mode byte for applyAll to read.
    if (size != 0) tw::applyAll(data, size);
    return 0;
}
