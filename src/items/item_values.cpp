#include "items/item_values.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "shared/fail.h"

namespace tw {
namespace {

constexpr char kPasswordItem[] = "SLAVEPWD";
// A name field holds the whole password item name with its NUL, so the two
// compare with one fixed-size memcmp.
static_assert(sizeof kPasswordItem <= kMaxItemName + 1);

[[noreturn]] void failSize(const ItemDef& item) {
    fail("Item definition corrupted (size): %s -- contact author!\a\n", item.name);
}

// A display line starts with "* ", the name right-aligned in a column as wide
// as the longest name, and ": "; the value follows.
constexpr char kLinePrefix[] = "*                ";  // "* " and the name column
static_assert(sizeof kLinePrefix - 1 == 2 + kMaxItemName);
constexpr std::size_t kValueColumn = sizeof kLinePrefix - 1 + 2;
static_assert(kValueColumn <= kMaxItemLine);

// Builds one display line in a window of kMaxItemLine bytes; every piece is
// bounded by the window.
class DisplayLine {
  public:
    // Starts the line with its prefix and the item's name.  Every copy is of
    // a fixed size, so none is a library call.
    DisplayLine(std::span<char, kMaxItemLine> window, const ItemDef& item) : text_(window.data()) {
        const std::size_t length = strnlen(item.name, kMaxItemName);
        std::memcpy(text_, kLinePrefix, sizeof kLinePrefix - 1);
        std::memcpy(text_ + sizeof kLinePrefix - 1 - length, item.name, sizeof item.name);
        std::memcpy(text_ + sizeof kLinePrefix - 1, ": ", 2);
        length_ = kValueColumn;
    }
    void append(const char* text, std::size_t length) {
        if (length > kMaxItemLine - length_) length = kMaxItemLine - length_;
        std::memcpy(text_ + length_, text, length);
        length_ += length;
    }
    // A text of known length is copied whole when it fits, as it always
    // does but after the longest values, so the copy has a fixed size.
    template <std::size_t size>
    void append(const char (&text)[size]) {
        if (size - 1 > kMaxItemLine - length_) return append(text, size - 1);
        std::memcpy(text_ + length_, text, size - 1);
        length_ += size - 1;
    }
    void appendNumber(std::uint32_t value) {
        // The digits end in the middle of the buffer, so that a fixed-size
        // copy of its second half starting at the first digit stays inside.
        constexpr std::size_t kMaxDigits = 10;
        char digits[2 * kMaxDigits] = {};
        std::size_t count = 0;
        do {
            digits[kMaxDigits - ++count] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        if (kMaxDigits > kMaxItemLine - length_) return append(digits + kMaxDigits - count, count);
        std::memcpy(text_ + length_, digits + kMaxDigits - count, kMaxDigits);
        length_ += count;
    }
    std::size_t length() const { return length_; }

  private:
    char* text_;
    std::size_t length_ = 0;
};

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
    if (item.size != 1 && item.size != 2 && item.size != 4) failSize(item);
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
    }
}

bool isPasswordItem(const ItemDef& item) {
    return std::memcmp(item.name, kPasswordItem, sizeof kPasswordItem) == 0;
}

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

std::size_t formatItem(const SetupImage& image, const ItemDef& item,
                       std::span<char, kMaxItemLine> window) {
    DisplayLine line(window, item);
    const bool sizeKnown = item.size == 1 || item.size == 2 || item.size == 4;
    switch (item.kind) {
        case ItemKind::Flag:
            if (!sizeKnown) {
                line.append("<unknown bit field item size> -- contact author!\a");
            } else {
                if ((getItemValue(image, item) & item.mask) != 0) {
                    line.append("On");
                } else {
                    line.append("Off");
                }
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
    line.append("\n");
    return line.length();
}

void readItemValue(const SetupImage& image, const ItemDef& item, ItemValue& value) {
    if (item.kind == ItemKind::String) {
        // The field's bytes hold its end where the text is shorter; a text
        // that fills the field is ended after it.  A copy of a fixed size is
        // a few moves, where every parameter of a run makes two.
        const std::size_t size = std::min<std::size_t>(item.size, ItemValue::kMaxText);
        if (item.offset + sizeof value.text <= kSetupSize) {
            std::memcpy(value.text, image.bytes + item.offset, sizeof value.text);
        } else {
            std::memcpy(value.text, image.bytes + item.offset, size);
        }
        value.text[size] = '\0';
    } else {
        value.field = getItemValue(image, item);
        value.text[0] = '\0';
    }
}

void printItem(Console& console, const SetupImage& image, const ItemDef& item) {
    char line[kMaxItemLine];
    console.writeOut({line, formatItem(image, item, line)});
}

void printItemValue(Console& console, const SetupImage& image, const ItemDef& item) {
    // The value is what follows the name column; no value is long enough to
    // be cut short in the whole line.
    char line[kMaxItemLine];
    const std::size_t length = formatItem(image, item, line);
    console.writeOut({line + kValueColumn, length - kValueColumn});
}

}  // namespace tw
