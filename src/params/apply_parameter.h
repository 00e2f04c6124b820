// What one parameter does to an item of the setup image.
#pragma once

#include "items/item_table.h"
#include "items/item_values.h"
#include "params/parameter_context.h"
#include "params/parameter_warnings.h"
#include "platform/roles/console.h"
#include "setup/setup_image.h"

namespace tw {

// What one parameter did: the item it named, the item's value before and
// after, and the warnings, where what is stored is not what was typed.
struct ParameterOutcome {
    const ItemDef* item = nullptr;
    ItemValue before;
    ItemValue after;
    Warnings warnings;
};

// Applies "=NAME:value", "+NAME:value" or "-NAME:value" (already upper case)
// to the image and tells in `outcome` what it did; the caller echoes the
// item's new value, then tells the warnings.  `text` is cut in place at its
// first colon.  `context` tells what its source knows of its characters and
// whether messages may show the password.
void applyParameter(SetupImage& image, char* text, ParameterOutcome& outcome,
                    const ParameterContext& context = kTypedAsBytes);

// Tells what a parameter did: the item's new value on standard output, as
// the echo, then each warning on standard error.
// Inline, as it stands in the loop of every parameter.
inline void tellOutcome(Console& console, const SetupImage& image,
                        const ParameterOutcome& outcome) {
    printItem(console, image, *outcome.item);
    for (std::size_t index = 0; index < outcome.warnings.count; ++index) {
        console.writeErr(outcome.warnings.lines[index].text());
    }
}

// Removes the first occurrence of `value` from the NUL-terminated text of a
// field of `size` bytes; the bytes after the new end keep what they held.
void removeSubstring(char* field, std::size_t size, const char* value);

}  // namespace tw
