#include "params/apply_parameter.h"

#include <cstring>

#include "items/close_item_names.h"
#include "items/item_table.h"
#include "items/item_values.h"
#include "params/parameter_warnings.h"
#include "shared/code_page_437.h"
#include "shared/fail.h"
#include "shared/text.h"

namespace tw {
namespace {

// A number's largest value taken as typed; a bound far beyond any field.
constexpr std::int64_t kTypedBound = 1'000'000'000'000;

struct ParsedNumber {
    std::uint16_t quantity = 0;  // what the field's arithmetic uses
    TypedNumber typed;           // what the user typed, for the warnings
    const char* rest = nullptr;  // what follows the digits
};

// Reads a decimal number as the mailer's own tools did: leading white space,
// one sign right before the digits, digits up to the first non-digit, wrapping
// beyond 32 bits.  The quantity is the low 16 bits of that number.
ParsedNumber parseNumber(const char* text) {
    while (isWhiteSpace(*text)) ++text;
    const char* start = text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    const char* digits = text;
    std::uint32_t number = 0;
    std::int64_t typed = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        number = number * 10u + static_cast<std::uint32_t>(*text - '0');
        if (typed < kTypedBound) typed = typed * 10 + (*text - '0');
    }
    if (negative) number = 0u - number;
    ParsedNumber parsed;
    parsed.quantity = static_cast<std::uint16_t>(number);
    if (text != digits) {
        parsed.typed.text = std::string_view(start, static_cast<std::size_t>(text - start));
        parsed.typed.value = negative ? -typed : typed;
    }
    parsed.rest = text;
    return parsed;
}

// A 16-bit quantity widened with its sign to 32 bits.
std::uint32_t widenSigned(std::uint16_t quantity) {
    return static_cast<std::uint32_t>(
        static_cast<std::int32_t>(static_cast<std::int16_t>(quantity)));
}

void applyFlag(SetupImage& image, const ItemDef& item, char prefix, const char* value,
               ParameterOutcome& outcome) {
    Warnings& warnings = outcome.warnings;
    const std::uint32_t before = getItemValue(image, item);
    outcome.before.field = before;
    std::uint32_t after = item.mask;  // "=" leaves this the only bit set in the field
    if (prefix == '+') after = before | item.mask;
    if (prefix == '-') after = before & ~item.mask;
    setItemValue(image, item, after);
    outcome.after.field = after;
    if (*value != '\0') warnFlagValue(warnings, item, value, prefix != '-');
    if (prefix == '=' && (before & ~item.mask) != 0) warnFlagsCleared(warnings, item, before);
}

// `value` is nullptr when the parameter has no colon.
void applyVariable(SetupImage& image, const ItemDef& item, char prefix, const char* value,
                   ParameterOutcome& outcome) {
    const bool colon = value != nullptr;
    if (!colon) value = "";
    Warnings& warnings = outcome.warnings;
    const ParsedNumber number = parseNumber(value);
    const std::uint32_t before = getItemValue(image, item);
    outcome.before.field = before;
    std::uint32_t result = widenSigned(number.quantity);
    std::int64_t meant = number.typed.value;
    if (prefix == '+') {
        result = before + widenSigned(number.quantity);
        meant = before + meant;
    }
    if (prefix == '-') {
        result = before + widenSigned(static_cast<std::uint16_t>(0u - number.quantity));
        meant = before - meant;
    }
    setItemValue(image, item, result);
    const std::uint32_t stored = getItemValue(image, item);
    outcome.after.field = stored;
    if (number.typed.text.empty()) {
        // "+" and "-" without a colon leave the value as it was.
        if (colon || prefix == '=') warnNoNumber(warnings, item, colon ? value : nullptr, stored);
        return;
    }
    if (meant != stored) warnNumberOutOfRange(warnings, item, prefix, before, number.typed, stored);
    if (const char* rest = number.rest; *rest != '\0') [[unlikely]] {
        while (isWhiteSpace(*rest)) ++rest;
        if (*rest != '\0') warnAfterNumber(warnings, item, rest, stored);
    }
}

void applyString(SetupImage& image, const ItemDef& item, char prefix, const char* value,
                 ParameterOutcome& outcome, const ParameterContext& context) {
    readItemValue(image, item, outcome.before);
    char* field = reinterpret_cast<char*>(image.bytes + item.offset);
    const std::size_t room = item.size - 1u;
    std::size_t given = 0;
    std::size_t kept = 0;
    if (prefix == '=') {
        // Fills the room with the value and NULs; the last byte is written
        // only where it must end the text.
        std::strncpy(field, value, room);
        given = std::strlen(value);
        kept = given < room ? given : room;
        // A text that fills the room ends at the field's last byte, which a
        // file written otherwise may hold something other than a NUL in.
        if (kept == room) field[room] = '\0';
    } else if (prefix == '+') {
        given = std::strlen(value);
        std::size_t length = strnlen(field, item.size);
        if (length < room) {
            kept = strnlen(value, room - length);
            std::memcpy(field + length, value, kept);
            field[length + kept] = '\0';
        }
    } else {
        removeSubstring(field, item.size, value);
    }
    readItemValue(image, item, outcome.after);
    // Bytes stored as typed that a UTF-8 host typed: the mailer shows them
    // otherwise.  ("-" stores nothing of its value.)
    if (context.asBytes && given != 0 && isNonAsciiUtf8({value, given})) [[unlikely]] {
        warnUtf8Text(outcome.warnings, item, {value, given}, context);
    }
    if (kept < given) warnTextCut(outcome.warnings, item, prefix, kept, given);
}

}  // namespace

void removeSubstring(char* field, std::size_t size, const char* value) {
    std::size_t length = strnlen(field, size);
    std::size_t valueLength = std::strlen(value);
    if (valueLength == 0 || valueLength > length) return;
    for (std::size_t start = 0; start + valueLength <= length; ++start) {
        // The first byte alone rules out most places without a call.
        if (field[start] != *value || std::memcmp(field + start, value, valueLength) != 0) {
            continue;
        }
        std::size_t rest = length - start - valueLength;
        std::memmove(field + start, field + start + valueLength, rest);
        field[start + rest] = '\0';
        return;
    }
}

void applyParameter(SetupImage& image, char* text, ParameterOutcome& outcome,
                    const ParameterContext& context) {
    const char prefix = text[0];
    if (prefix != '=' && prefix != '+' && prefix != '-') {
        fail("Invalid parameter: %s\a\n", shownParameter(text, context).c_str());
    }
    const char* value = nullptr;  // none without a colon
    if (char* colon = std::strchr(text, ':')) {
        *colon = '\0';
        value = colon + 1;
    }
    const ItemDef* item = findItem(text + 1);
    if (item == nullptr) {
        failNoting(false, closeItemNames(text + 1), "Unknown item specified: %s\a\n",
                   shownParameter(text, context).c_str());
    }
    if (item->offset + std::size_t{item->size} > kSetupSize) {
        fail("Item definition corrupted (ptr): %s -- contact author!\a\n", item->name);
    }
    if (item->kind != ItemKind::Flag && item->kind != ItemKind::Variable &&
        item->kind != ItemKind::String) {
        fail("Item definition corrupted (type): %s -- contact author!\a\n", item->name);
    }
    outcome.item = item;
    outcome.warnings.count = 0;
    // Only a string's value has a text; the others have an empty one.
    outcome.before.text[0] = outcome.after.text[0] = '\0';
    // What the source could not give as typed, then what each kind stores
    // otherwise than typed.
    if (context.missingCount != 0) [[unlikely]] {
        warnMissingCharacters(outcome.warnings, *item, context);
    }
    switch (item->kind) {
        case ItemKind::Flag:
            applyFlag(image, *item, prefix, value != nullptr ? value : "", outcome);
            break;
        case ItemKind::Variable:
            applyVariable(image, *item, prefix, value, outcome);
            break;
        default:
            applyString(image, *item, prefix, value != nullptr ? value : "", outcome, context);
    }
}

}  // namespace tw
