// What one parameter does to an item of the setup image.
#pragma once

#include "platform/platform.h"
#include "setup/setup_image.h"

namespace tw {

// Applies "=NAME:value", "+NAME:value" or "-NAME:value" (already upper case)
// to the image and echoes the item's new value.  `text` is cut in place at
// its first colon.
void applyParameter(Platform& platform, SetupImage& image, char* text);

// Removes the first occurrence of `value` from the NUL-terminated text of a
// field of `size` bytes; the bytes after the new end keep what they held.
void removeSubstring(char* field, std::size_t size, const char* value);

}  // namespace tw
