/*
 * Derives facts about an item from its table record alone, without a setup image, and prints them
 * as one line. The small functions work out single numbers or relations, and printItemFacts picks
 * those that fit the item's kind.
 */
#include "items/item_facts.h"

#include <bit>

#include "shared/print.h"

namespace tw {

const char* kindWord(const ItemDef& item) {
    switch (item.kind) {
        case ItemKind::Flag:
            return "flag";
        case ItemKind::Variable:
            return "variable";
        case ItemKind::String:
            return "string";
    }
    return "unknown";
}

std::uint32_t fieldMaximum(const ItemDef& item) {
    // Shifting a 32-bit one by 32 would be undefined, so four bytes are handled apart. Size 1
    // gives (1 << 8) - 1 = 255, size 2 gives 65535.
    return item.size >= 4 ? 0xFFFF'FFFFu : (std::uint32_t{1} << (8u * item.size)) - 1u;
}

std::size_t textRoom(const ItemDef& item) {
    // Without the test, size 0 would wrap round to a huge number.
    return item.size != 0 ? item.size - 1u : 0u;
}

unsigned flagBit(const ItemDef& item) {
    // countr_zero of 0 is 32, which is no bit of the field; mask 0x0100 gives 8.
    return item.mask != 0 ? static_cast<unsigned>(std::countr_zero(item.mask)) : 0u;
}

bool sharesField(const ItemDef& item, const ItemDef& other) {
    // Identity is by address, so both must be records of kItemTable itself; a copy would count as
    // its own neighbour.
    return &other != &item && other.kind == ItemKind::Flag && other.offset == item.offset &&
           other.size == item.size;
}

void printItemFacts(Console& console, const ItemDef& item) {
    const unsigned size = item.size;
    const char* bytes = size == 1 ? "byte" : "bytes";
    switch (item.kind) {
        case ItemKind::Flag: {
            printOut(console, "%s: flag item, bit %u of the %u-byte field at offset %u", item.name,
                     flagBit(item), size, unsigned{item.offset});
            // Only the first neighbour gets the long separator; a flag alone in its field prints
            // neither.
            const char* separator = ", shared with ";
            for (const ItemDef& other : kItemTable) {
                if (!sharesField(item, other)) continue;
                printOut(console, "%s%s", separator, other.name);
                separator = ", ";
            }
            console.writeOut("\n");
            break;
        }
        case ItemKind::Variable:
            printOut(console, "%s: variable item, %u %s at offset %u, 0 to %lu\n", item.name, size,
                     bytes, unsigned{item.offset}, static_cast<unsigned long>(fieldMaximum(item)));
            break;
        case ItemKind::String:
            printOut(console,
                     "%s: string item, %u %s at offset %u, text of at most %u characters\n",
                     item.name, size, bytes, unsigned{item.offset},
                     static_cast<unsigned>(textRoom(item)));
            break;
    }
}

}  // namespace tw
