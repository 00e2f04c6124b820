// Item names close to a name that names no item, for the hint after
// "Unknown item specified": a letter typed wrong, left out, added or two
// swapped.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// "twtune: did you mean NAME?\n" (or "NAME or NAME?") for the item names
// nearest to `name` (upper case), when any is near enough to be meant;
// otherwise empty.
std::string closeItemNames(std::string_view name);

}  // namespace tw
