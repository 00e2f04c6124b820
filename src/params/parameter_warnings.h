// What a user is told on standard error when an applied parameter stored
// something other than what was typed.  The stored value and the echo are
// never changed by it; each warning is one line, printed after the echo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "items/item_table.h"
#include "platform/platform.h"

namespace tw {

// A number as typed: its sign and digits, and their value without wrapping
// (held at a bound far beyond any field, so that it never equals a field's).
struct TypedNumber {
    std::string_view text;  // empty when the value holds no digits where read
    std::int64_t value = 0;
};

// `typed` did not fit the field, or (with "+" and "-") neither did `before`
// changed by it, so the field now holds `stored`.
void warnNumberOutOfRange(Platform& platform, const ItemDef& item, char prefix,
                          std::uint32_t before, const TypedNumber& typed, std::uint32_t stored);
// `value` holds no number where one is read and counted as 0.
void warnNoNumber(Platform& platform, const ItemDef& item, const char* value, std::uint32_t stored);
// Only `kept` of the `given` characters of the value found room in the field.
void warnTextCut(Platform& platform, const ItemDef& item, char prefix, std::size_t kept,
                 std::size_t given);
// A value given to a flag, which takes none.
void warnFlagValue(Platform& platform, const ItemDef& item, const char* value, bool on);
// "=" switched off the other flags of the field that were on in `before`;
// nothing is said when no named flag was on.
void warnFlagsCleared(Platform& platform, const ItemDef& item, std::uint32_t before);

}  // namespace tw
