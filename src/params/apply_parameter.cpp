#include "params/apply_parameter.h"

#include <cstring>

#include "items/item_table.h"
#include "items/item_values.h"
#include "setup/field_changes.h"
#include "shared/fail.h"
#include "shared/text.h"

namespace tw {
namespace {

// Reads a decimal number as the mailer's own tools did: leading white space,
// one sign right before the digits, digits up to the first non-digit, wrapping
// beyond 32 bits.  The result is the low 16 bits of that number.
std::uint16_t parseNumber(const char* text) {
    while (isWhiteSpace(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    std::uint32_t number = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        number = number * 10u + static_cast<std::uint32_t>(*text - '0');
    if (negative) number = 0u - number;
    return static_cast<std::uint16_t>(number);
}

// A 16-bit quantity widened with its sign to 32 bits.
std::uint32_t widenSigned(std::uint16_t quantity) {
    return static_cast<std::uint32_t>(
        static_cast<std::int32_t>(static_cast<std::int16_t>(quantity)));
}

void applyFlag(SetupImage& image, const ItemDef& item, char prefix) {
    std::uint32_t value = item.mask;  // "=" leaves this the only bit set in the field
    if (prefix == '+') value = getItemValue(image, item) | item.mask;
    if (prefix == '-') value = getItemValue(image, item) & ~item.mask;
    setItemValue(image, item, value);
}

void applyVariable(SetupImage& image, const ItemDef& item, char prefix, const char* value) {
    std::uint16_t quantity = parseNumber(value);
    std::uint32_t result = widenSigned(quantity);
    if (prefix == '+') result = getItemValue(image, item) + widenSigned(quantity);
    if (prefix == '-') {
        result = getItemValue(image, item) + widenSigned(static_cast<std::uint16_t>(0u - quantity));
    }
    setItemValue(image, item, result);
}

void applyString(SetupImage& image, const ItemDef& item, char prefix, const char* value) {
    char* field = reinterpret_cast<char*>(changeField(image, item.offset, item.size));
    const std::size_t room = item.size - 1u;
    if (prefix == '=') {
        // Fills the room with the value and NULs; the last byte is not written.
        std::strncpy(field, value, room);
    } else if (prefix == '+') {
        std::size_t length = strnlen(field, item.size);
        if (length >= room) return;
        std::size_t added = strnlen(value, room - length);
        std::memcpy(field + length, value, added);
        field[length + added] = '\0';
    } else {
        removeSubstring(field, item.size, value);
    }
}

}  // namespace

void removeSubstring(char* field, std::size_t size, const char* value) {
    std::size_t length = strnlen(field, size);
    std::size_t valueLength = std::strlen(value);
    if (valueLength == 0 || valueLength > length) return;
    for (std::size_t start = 0; start + valueLength <= length; ++start) {
        if (std::memcmp(field + start, value, valueLength) != 0) continue;
        std::size_t rest = length - start - valueLength;
        std::memmove(field + start, field + start + valueLength, rest);
        field[start + rest] = '\0';
        return;
    }
}

void applyParameter(Platform& platform, SetupImage& image, char* text) {
    const char prefix = text[0];
    if (prefix != '=' && prefix != '+' && prefix != '-') fail("Invalid parameter: %s\a\n", text);
    const char* value = "";
    if (char* colon = std::strchr(text, ':')) {
        *colon = '\0';
        value = colon + 1;
    }
    const ItemDef* item = findItem(text + 1);
    if (item == nullptr) fail("Unknown item specified: %s\a\n", text);
    if (item->offset + std::size_t{item->size} > kSetupSize) {
        fail("Item definition corrupted (ptr): %s -- contact author!\a\n", item->name);
    }
    switch (item->kind) {
        case ItemKind::Flag:
            applyFlag(image, *item, prefix);
            break;
        case ItemKind::Variable:
            applyVariable(image, *item, prefix, value);
            break;
        case ItemKind::String:
            applyString(image, *item, prefix, value);
            break;
        default:
            fail("Item definition corrupted (type): %s -- contact author!\a\n", item->name);
    }
    printItem(platform, image, *item);
}

}  // namespace tw
