// What a user is told on standard error when an applied parameter stored
// something other than what was typed.  The stored value and the echo are
// never changed by it; each warning is one line, which the caller prints
// after the echo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "items/item_table.h"
#include "params/parameter_context.h"
#include "shared/text_line.h"

namespace tw {

// A number as typed: its sign and digits, and their value without wrapping
// (held at a bound far beyond any field, so that it never equals a field's).
struct TypedNumber {
    std::string_view text;  // empty when the value holds no digits where read
    std::int64_t value = 0;
};

// The warnings of one parameter, in the order they are told.  A parameter
// gets three at the most: a flag given a value with a character that code
// page 437 lacks, which also switched others off.
struct Warnings {
    static constexpr std::size_t kMax = 3;
    TextLine lines[kMax];
    // Whether a line is UTF-8 throughout (it names characters beyond code
    // page 437), not code page 437 text, as the others are.
    bool inUtf8[kMax] = {};
    std::size_t count = 0;
    // Set by the caller for a run that refuses what warns (--strict): the
    // lines then say what would be stored, without "Warning: ".
    bool refusing = false;
};

// `typed` did not fit the field, or (with "+" and "-") neither did `before`
// changed by it, so the field now holds `stored`.
void warnNumberOutOfRange(Warnings& warnings, const ItemDef& item, char prefix,
                          std::uint32_t before, const TypedNumber& typed, std::uint32_t stored);
// `value` holds no number where one is read and counted as 0; an empty value
// after a colon is said so, and a parameter without a colon (`value`
// nullptr) too.
void warnNoNumber(Warnings& warnings, const ItemDef& item, const char* value, std::uint32_t stored);
// Characters other than white space follow the number's digits and were
// ignored; `rest` is what follows them.
void warnAfterNumber(Warnings& warnings, const ItemDef& item, const char* rest,
                     std::uint32_t stored);
// Only `kept` of the `given` characters of the value found room in the field.
void warnTextCut(Warnings& warnings, const ItemDef& item, char prefix, std::size_t kept,
                 std::size_t given);
// A value given to a flag, which takes none.
void warnFlagValue(Warnings& warnings, const ItemDef& item, const char* value, bool on);
// The text held "?" for characters that code page 437 lacks (those of
// `context`); they are named, but for the password's unless the run shows
// secrets.
void warnMissingCharacters(Warnings& warnings, const ItemDef& item,
                           const ParameterContext& context);
// A string item was given `value`, bytes stored as they are that are UTF-8
// beyond ASCII: the mailer shows them as their code page 437 characters.
void warnUtf8Text(Warnings& warnings, const ItemDef& item, std::string_view value,
                  const ParameterContext& context);
// An imported password held the mask of a listing; the password stayed.
void warnPasswordKept(Warnings& warnings, const ItemDef& item);
// Fails a strict run at the parameter `typed`, whose warnings (made with
// `refusing` set) say why it would not be stored as typed; the password in
// it is masked as `context` asks.
[[noreturn]] void refuseParameter(const char* typed, const Warnings& warnings,
                                  const ParameterContext& context);
// "=" switched off the other flags of the field that were on in `before`;
// nothing is said when no named flag was on.
void warnFlagsCleared(Warnings& warnings, const ItemDef& item, std::uint32_t before);

}  // namespace tw
