// Reading, writing and showing the value of one item in a setup image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "items/item_table.h"
#include "platform/roles/console.h"
#include "setup/setup_image.h"

namespace tw {

// An item's value as a caller keeps it: a flag's or a number's whole field,
// or a string's text up to its end byte (a text that fills its field has
// none there; it is ended here).
struct ItemValue {
    static constexpr std::size_t kMaxText = 79;  // longer texts are cut here
    std::uint32_t field = 0;
    char text[kMaxText + 1];
};
// Puts the item's value in the image into `value`.
void readItemValue(const SetupImage& image, const ItemDef& item, ItemValue& value);

// The field's value, widened with zeros; sizes other than 1, 2, 4 fail.
std::uint32_t getItemValue(const SetupImage& image, const ItemDef& item);
// Stores the low 8 x size bits of `value` into the field.
void setItemValue(SetupImage& image, const ItemDef& item, std::uint32_t value);
// Whether the item has the same value in both images: the same flag state,
// number or text (up to its NUL), whatever other bytes of the field hold.
bool sameItemValue(const SetupImage& first, const SetupImage& second, const ItemDef& item);
// Whether every item has the same value in both images.
bool sameItemValues(const SetupImage& first, const SetupImage& second);
// Whether the item is the password, whose text is never shown.
bool isPasswordItem(const ItemDef& item);
// What stands for a password wherever its value is shown.
inline constexpr char kHiddenPassword[] = "********";
// The longest display line, its line feed included; a longer one is cut.
inline constexpr std::size_t kMaxItemLine = 128;
// Writes the item's display line into `line` and gives its length.
std::size_t formatItem(const SetupImage& image, const ItemDef& item,
                       std::span<char, kMaxItemLine> line);
// Prints the item's display line on standard output.
void printItem(Console& console, const SetupImage& image, const ItemDef& item);
// Prints only the value part of the display line, with its newline.
void printItemValue(Console& console, const SetupImage& image, const ItemDef& item);

}  // namespace tw
