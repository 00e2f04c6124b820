// The tool's whole knowledge of the setup file: the ordered table of the
// named settings (items), each with its kind and its place in the image, and
// the operations that read, write and show an item's value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/platform.h"
#include "setup/setup_image.h"

namespace tw {

enum class ItemKind : std::uint8_t {
    Flag = 1,      // bits (the mask) of an unsigned field shared with other flags
    Variable = 2,  // an unsigned number of 1, 2 or 4 bytes
    String = 3,    // a NUL-terminated text in a field of `size` bytes
};

inline constexpr std::size_t kMaxItemName = 15;

struct ItemDef {
    char name[kMaxItemName + 1];
    ItemKind kind;
    std::uint16_t offset;
    std::uint16_t size;
    std::uint32_t mask;
};

inline constexpr std::size_t kItemCount = 148;
extern const ItemDef kItemTable[kItemCount];

// The item whose name equals `name` exactly (case included), or nullptr.
const ItemDef* findItem(const char* name);

// The field's value, widened with zeros; sizes other than 1, 2, 4 fail.
std::uint32_t getItemValue(const SetupImage& image, const ItemDef& item);
// Stores the low 8 x size bits of `value` into the field.
void setItemValue(SetupImage& image, const ItemDef& item, std::uint32_t value);
// Whether the item is the password, whose text is never shown.
bool isPasswordItem(const ItemDef& item);
// The longest display line, its line feed included; a longer one is cut.
inline constexpr std::size_t kMaxItemLine = 128;
// Writes the item's display line into `line` and gives its length.
std::size_t formatItem(const SetupImage& image, const ItemDef& item,
                       std::span<char, kMaxItemLine> line);
// Prints the item's display line on standard output.
void printItem(Platform& platform, const SetupImage& image, const ItemDef& item);
// Prints only the value part of the display line, with its newline.
void printItemValue(Platform& platform, const SetupImage& image, const ItemDef& item);

enum class Paging {
    ByScreen,  // a screenful at a time, until the end or a declined prompt
    None,      // all at once
};
// Prints the heading and every item.
void listItems(Platform& platform, const SetupImage& image, Paging paging = Paging::ByScreen);

}  // namespace tw
