#include "items/item_values.h"

#include <cstring>

#include "shared/fail.h"
#include "shared/text_line.h"

namespace tw {
namespace {

constexpr char kPasswordItem[] = "SLAVEPWD";
// A name field holds the whole password item name with its NUL, so the two
// compare with one fixed-size memcmp.
static_assert(sizeof kPasswordItem <= kMaxItemName + 1);
constexpr char kHiddenPassword[] = "********";
// Names are shown right-aligned in a column as wide as the longest name.
constexpr char kNamePadding[kMaxItemName + 1] = "               ";
static_assert(sizeof kNamePadding - 1 == kMaxItemName);

[[noreturn]] void failSize(const ItemDef& item) {
    fail("Item definition corrupted (size): %s -- contact author!\a\n", item.name);
}

}  // namespace

std::uint32_t getItemValue(const SetupImage& image, const ItemDef& item) {
    const std::uint8_t* field = image.bytes + item.offset;
    switch (item.size) {
        case 1:
            return field[0];
        case 2:
            return static_cast<std::uint32_t>(field[0] | field[1] << 8);
        case 4:
            return readLe32(field);
        default:
            failSize(item);
    }
}

void setItemValue(SetupImage& image, const ItemDef& item, std::uint32_t value) {
    std::uint8_t* field = image.bytes + item.offset;
    switch (item.size) {
        case 4:
            writeLe32(field, value);
            return;
        case 2:
            field[1] = static_cast<std::uint8_t>(value >> 8);
            [[fallthrough]];
        case 1:
            field[0] = static_cast<std::uint8_t>(value);
            return;
        default:
            failSize(item);
    }
}

namespace {

// Appends the item's value as its display line shows it, and the newline.
void appendValue(TextLine& line, const SetupImage& image, const ItemDef& item) {
    const bool sizeKnown = item.size == 1 || item.size == 2 || item.size == 4;
    switch (item.kind) {
        case ItemKind::Flag:
            if (!sizeKnown) {
                line.append("<unknown bit field item size> -- contact author!\a");
            } else {
                line.append((getItemValue(image, item) & item.mask) != 0 ? "On" : "Off");
            }
            break;
        case ItemKind::Variable:
            if (!sizeKnown) {
                line.append("<unknown variable item size> -- contact author!\a");
            } else {
                line.appendNumber(getItemValue(image, item));
            }
            break;
        case ItemKind::String: {
            const char* text = reinterpret_cast<const char*>(image.bytes + item.offset);
            std::size_t length = strnlen(text, item.size);
            if (!isPasswordItem(item)) {
                line.append(text, length);
            } else if (length != 0) {
                line.append(kHiddenPassword);  // a password is never shown
            }
            break;
        }
        default:
            line.append("<unknown item type> -- contact author!\a");
            break;
    }
    line.append("\n", 1);
}

}  // namespace

bool sameItemValue(const SetupImage& first, const SetupImage& second, const ItemDef& item) {
    switch (item.kind) {
        case ItemKind::Flag:
            return ((getItemValue(first, item) ^ getItemValue(second, item)) & item.mask) == 0;
        case ItemKind::Variable:
            return getItemValue(first, item) == getItemValue(second, item);
        case ItemKind::String: {
            const char* a = reinterpret_cast<const char*>(first.bytes + item.offset);
            const char* b = reinterpret_cast<const char*>(second.bytes + item.offset);
            const std::size_t length = strnlen(a, item.size);
            return length == strnlen(b, item.size) && std::memcmp(a, b, length) == 0;
        }
    }
    return true;
}

bool sameItemValues(const SetupImage& first, const SetupImage& second) {
    for (const ItemDef& item : kItemTable) {
        if (!sameItemValue(first, second, item)) return false;
    }
    return true;
}

bool isPasswordItem(const ItemDef& item) {
    return std::memcmp(item.name, kPasswordItem, sizeof kPasswordItem) == 0;
}

void printItem(Platform& platform, const SetupImage& image, const ItemDef& item) {
    TextLine line;
    line.append("* ");
    std::size_t nameLength = std::strlen(item.name);
    if (nameLength < kMaxItemName) line.append(kNamePadding, kMaxItemName - nameLength);
    line.append(item.name, nameLength);
    line.append(": ");
    appendValue(line, image, item);
    platform.writeOut(line.text());
}

void printItemValue(Platform& platform, const SetupImage& image, const ItemDef& item) {
    TextLine line;
    appendValue(line, image, item);
    platform.writeOut(line.text());
}

}  // namespace tw
