/*
 * Composes the messages about questionable parameters as lines in the caller's Warnings list. Each
 * warning function claims a line and appends its pieces, and the list's refusing flag decides
 * between telling what was done and what would be done. When a run refuses the parameter instead,
 * refuseParameter joins the collected lines into one failure message.
 */
#include "params/parameter_warnings.h"

#include <cstdio>
#include <string>

#include "items/item_values.h"
#include "shared/code_page_437.h"
#include "shared/fail.h"
#include "shared/text_line.h"

namespace tw {
namespace {

// The next line of the list.  No parameter gets more than the list holds.
TextLine& nextLine(Warnings& warnings) {
    // The slot may hold a line that was taken back, so its UTF-8 mark and text are both reset.
    // After this call the new line's index is count - 1, which functions that set inUtf8 rely on.
    warnings.inUtf8[warnings.count] = false;
    TextLine& line = warnings.lines[warnings.count++];
    line.clear();
    if (!warnings.refusing) line.append("Warning: ");
    return line;
}

// A verb in the tense of the run: what was done, or what would be.
const char* tense(const Warnings& warnings, const char* done, const char* wouldBe) {
    return warnings.refusing ? wouldBe : done;
}

// The largest number a field of `size` bytes holds; those of the usual sizes
// are written out, as every warning about a number names one.
void appendFieldMaximum(TextLine& line, std::size_t size) {
    switch (size) {
        case 1:
            line.append("255");
            break;
        case 2:
            line.append("65535");
            break;
        case 4:
            line.append("4294967295");
            break;
        default:
            // A field of 3 bytes gives 2^24 - 1, which is 16777215.
            line.appendNumber((std::uint64_t{1} << (8u * size)) - 1u);
    }
}

}  // namespace

// The stored value is worked out by the caller and only reported here. For a one-byte item with
// prefix '+', before 250, typed text "10" and stored 4, the line reads "holds 0 to 255, so 250 +
// 10 was stored as 4".
void warnNumberOutOfRange(Warnings& warnings, const ItemDef& item, char prefix,
                          std::uint32_t before, const TypedNumber& typed, std::uint32_t stored) {
    TextLine& line = nextLine(warnings);
    line.append(item.name);
    line.append(" holds 0 to ");
    appendFieldMaximum(line, item.size);
    line.append(", so ");
    if (prefix != '=') {
        line.appendNumber(before);
        line.append(prefix == '+' ? " + " : " - ");
    }
    line.append(typed.text);
    line.append(tense(warnings, " was stored as ", " would be stored as "));
    line.appendNumber(stored);
    line.append("\n", 1);
}

void warnNoNumber(Warnings& warnings, const ItemDef& item, const char* value,
                  std::uint32_t stored) {
    TextLine& line = nextLine(warnings);
    // A null value means the parameter had no colon, and an empty one that nothing followed it;
    // null must be tested first because the next test reads through the pointer.
    if (value == nullptr) {
        line.append("no number after the name");
    } else if (*value == '\0') {
        line.append("no number after the colon");
    } else {
        line.append("\"");
        line.append(value);
        line.append("\" does not begin with a number and");
    }
    line.append(" counts as 0; ");
    line.append(item.name);
    line.append(tense(warnings, " is now ", " would be "));
    line.appendNumber(stored);
    line.append("\n", 1);
}

// The number itself was accepted, so only the text left behind it is quoted, along with the value
// the item ends up with.
void warnAfterNumber(Warnings& warnings, const ItemDef& item, const char* rest,
                     std::uint32_t stored) {
    TextLine& line = nextLine(warnings);
    line.append("\"");
    line.append(rest);
    line.append(tense(warnings, "\" after the number was ignored; ",
                      "\" after the number would be ignored; "));
    line.append(item.name);
    line.append(tense(warnings, " is now ", " would be "));
    line.appendNumber(stored);
    line.append("\n", 1);
}

void warnTextCut(Warnings& warnings, const ItemDef& item, char prefix, std::size_t kept,
                 std::size_t given) {
    TextLine& line = nextLine(warnings);
    line.append(item.name);
    line.append(" holds ");
    // One byte of the field is not counted as room for text: an item of size 36 is said to hold 35
    // characters.
    line.appendNumber(item.size - 1u);
    // For '=' the kept characters are the start of a new text, while for other prefixes they are
    // added to what the item already holds. The full-item wording therefore applies only when
    // appending: with kept 3 and given 10, the last branch says "only 3 of the 10".
    if (prefix == '=') {
        line.append(" characters, so only the first ");
        line.appendNumber(kept);
        line.append(" of ");
        line.appendNumber(given);
        line.append(tense(warnings, " were stored", " would be stored"));
    } else if (kept == 0) {
        line.append(" characters and is full, so nothing");
        line.append(tense(warnings, " was appended", " would be appended"));
    } else {
        line.append(" characters, so only ");
        line.appendNumber(kept);
        line.append(" of the ");
        line.appendNumber(given);
        line.append(tense(warnings, " were appended", " would be appended"));
    }
    line.append("\n", 1);
}

void warnFlagValue(Warnings& warnings, const ItemDef& item, const char* value, bool on) {
    TextLine& line = nextLine(warnings);
    line.append(item.name);
    line.append(" is a flag and takes no value; \"");
    line.append(value);
    line.append(
        tense(warnings, "\" was ignored and it is ", "\" would be ignored and it would be "));
    line.append(on ? "On" : "Off");
    line.append("\n", 1);
}

// Needs the field's value from before the change, because afterwards the cleared bits can no
// longer be told from bits that were never set.
void warnFlagsCleared(Warnings& warnings, const ItemDef& item, std::uint32_t before) {
    TextLine& line = nextLine(warnings);
    line.append("=");
    line.append(item.name);
    line.append(tense(warnings, " switched off the other flags of its field:",
                      " would switch off the other flags of its field:"));
    const char* separator = " ";
    for (const ItemDef& other : kItemTable) {
        // Only flags in the same field that share no bit with this item and were on before are
        // listed. With before 0x07 and item mask 0x01, flags 0x02 and 0x04 are named, while 0x08
        // is not.
        if (other.kind != ItemKind::Flag || other.offset != item.offset ||
            other.size != item.size || (other.mask & item.mask) != 0 ||
            (other.mask & before) == 0) {
            continue;
        }
        line.append(separator);
        line.append(other.name);
        separator = ", ";
    }
    // Bits that no item names are cleared as well, but mean nothing to a user.
    if (*separator == ',') {
        // The separator turns into a comma once a name has been written, so it also tells whether
        // the list has any entry.
        line.append("\n", 1);
    } else {
        // No named flag was switched off, so the line is given back and the next warning reuses
        // its slot.
        --warnings.count;
    }
}

void warnMissingCharacters(Warnings& warnings, const ItemDef& item,
                           const ParameterContext& context) {
    TextLine& line = nextLine(warnings);
    // The missing characters are part of the password, so without withSecrets only their number is
    // told.
    if (isPasswordItem(item) && !context.withSecrets) {
        line.append(item.name);
        line.append(tense(warnings, " was given \"?\" for ", " would be given \"?\" for "));
        line.appendNumber(context.missingCount);
        line.append(context.missingCount == 1 ? " character" : " characters");
        line.append(" that code page 437 lacks\n");
        return;
    }
    // Set only on this path, since the characters below are appended as UTF-8 and the masked
    // message above holds none of them.
    warnings.inUtf8[warnings.count - 1] = true;
    line.append("code page 437 has no ");
    // Each character once, as itself and by its number.
    std::size_t named = 0;
    // Repeats are found by looking back through the earlier entries, which stays cheap because the
    // context holds at most 80. Missing characters A, B, A are named as A and B, and named ends at
    // 2, which selects the plural ending.
    for (std::size_t index = 0; index < context.missingCount; ++index) {
        const std::uint32_t character = context.missing[index];
        bool seen = false;
        for (std::size_t before = 0; before < index; ++before) {
            seen = seen || context.missing[before] == character;
        }
        if (seen) continue;
        if (named++ != 0) line.append(", ");
        std::string text = "\"";
        appendUtf8(text, character);
        char number[16];
        // At least four hexadecimal digits are shown, so 0x3B1 becomes U+03B1. Even eight digits
        // take 15 bytes with the closing NUL, which fits the array.
        std::snprintf(number, sizeof number, "\" (U+%04lX)", static_cast<unsigned long>(character));
        text += number;
        line.append(text);
    }
    line.append("; ");
    line.append(item.name);
    line.append(tense(warnings, " was given \"?\" in ", " would be given \"?\" in "));
    line.append(named == 1 ? "its place\n" : "their places\n");
}

void warnUtf8Text(Warnings& warnings, const ItemDef& item, std::string_view value,
                  const ParameterContext& context) {
    TextLine& line = nextLine(warnings);
    line.append(item.name);
    line.append(tense(warnings, " holds the UTF-8 bytes of ", " would hold the UTF-8 bytes of "));
    if (isPasswordItem(item) && !context.withSecrets) {
        line.append("its text, which the mailer shows otherwise\n");
        return;
    }
    warnings.inUtf8[warnings.count - 1] = true;
    line.append("\"");
    line.append(value);
    line.append("\", which the mailer shows as \"");
    // The same bytes are shown twice, first as UTF-8 and then read one by one as code page 437.
    // The two bytes C3 A9, a single accented letter in UTF-8, thus appear as two characters in the
    // second quotation.
    line.append(utf8FromCodePage437(value));
    line.append("\"\n");
}

void warnPasswordKept(Warnings& warnings, const ItemDef& item) {
    TextLine& line = nextLine(warnings);
    line.append(item.name);
    line.append(" holds the mask \"");
    line.append(kHiddenPassword);
    line.append("\" of a listing, not a password; the password was left as it is\n");
}

// The typed text goes through shownParameter, so a password stays masked here too unless the run
// shows secrets.
void refuseParameter(const char* typed, const Warnings& warnings, const ParameterContext& context) {
    std::string reasons;
    for (std::size_t index = 0; index < warnings.count; ++index) {
        std::string_view line = warnings.lines[index].text();
        // Each warning ends in a line feed for printing on its own; it is removed so that the
        // reasons join with "; " on one line.
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        if (index != 0) reasons += "; ";
        reasons += line;
    }
    failOnStandardError("Refused by --strict: %s: %s\n", shownParameter(typed, context).c_str(),
                        reasons.c_str());
}

}  // namespace tw
