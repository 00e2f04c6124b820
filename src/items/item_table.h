// The tool's whole knowledge of the setup file: the ordered table of the
// named settings (items), each with its kind and its place in the image.
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // namespace tw
