// What an item is, as the table knows it: its kind, its field, the numbers
// it holds or the room of its text, and for a flag the flags that share its
// field.  The setup file carries no descriptions, so none is given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "items/item_table.h"
#include "platform/roles/console.h"

namespace tw {

// The word the tool's texts use for the item's kind: "flag", "variable" or
// "string".
const char* kindWord(const ItemDef& item);
// The largest number a field of the item's size holds.
std::uint32_t fieldMaximum(const ItemDef& item);
// The most characters a parameter stores in a string item: its size less
// the end byte.
std::size_t textRoom(const ItemDef& item);
// The number of a flag's lowest bit in its field.
unsigned flagBit(const ItemDef& item);
// Whether `other` is another flag of the field of the flag `item`.
bool sharesField(const ItemDef& item, const ItemDef& other);

// Prints one line of facts about the item on standard output.
void printItemFacts(Console& console, const ItemDef& item);

}  // namespace tw
