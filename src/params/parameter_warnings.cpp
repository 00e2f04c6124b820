#include "params/parameter_warnings.h"

#include "shared/text_line.h"

namespace tw {
namespace {

// The next line of the list.  No parameter gets more than the list holds.
TextLine& nextLine(Warnings& warnings) {
    TextLine& line = warnings.lines[warnings.count++];
    line.clear();
    return line;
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
            line.appendNumber((std::uint64_t{1} << (8u * size)) - 1u);
    }
}

}  // namespace

void warnNumberOutOfRange(Warnings& warnings, const ItemDef& item, char prefix,
                          std::uint32_t before, const TypedNumber& typed, std::uint32_t stored) {
    TextLine& line = nextLine(warnings);
    line.append("Warning: ");
    line.append(item.name);
    line.append(" holds 0 to ");
    appendFieldMaximum(line, item.size);
    line.append(", so ");
    if (prefix != '=') {
        line.appendNumber(before);
        line.append(prefix == '+' ? " + " : " - ");
    }
    line.append(typed.text);
    line.append(" was stored as ");
    line.appendNumber(stored);
    line.append("\n", 1);
}

void warnNoNumber(Warnings& warnings, const ItemDef& item, const char* value,
                  std::uint32_t stored) {
    TextLine& line = nextLine(warnings);
    line.append("Warning: \"");
    line.append(value);
    line.append("\" does not begin with a number and counts as 0; ");
    line.append(item.name);
    line.append(" is now ");
    line.appendNumber(stored);
    line.append("\n", 1);
}

void warnTextCut(Warnings& warnings, const ItemDef& item, char prefix, std::size_t kept,
                 std::size_t given) {
    TextLine& line = nextLine(warnings);
    line.append("Warning: ");
    line.append(item.name);
    line.append(" holds ");
    line.appendNumber(item.size - 1u);
    if (prefix == '=') {
        line.append(" characters, so only the first ");
        line.appendNumber(kept);
        line.append(" of ");
        line.appendNumber(given);
        line.append(" were stored");
    } else if (kept == 0) {
        line.append(" characters and is full, so nothing was appended");
    } else {
        line.append(" characters, so only ");
        line.appendNumber(kept);
        line.append(" of the ");
        line.appendNumber(given);
        line.append(" were appended");
    }
    line.append("\n", 1);
}

void warnFlagValue(Warnings& warnings, const ItemDef& item, const char* value, bool on) {
    TextLine& line = nextLine(warnings);
    line.append("Warning: ");
    line.append(item.name);
    line.append(" is a flag and takes no value; \"");
    line.append(value);
    line.append("\" was ignored and it is ");
    line.append(on ? "On" : "Off");
    line.append("\n", 1);
}

void warnFlagsCleared(Warnings& warnings, const ItemDef& item, std::uint32_t before) {
    TextLine& line = nextLine(warnings);
    line.append("Warning: =");
    line.append(item.name);
    line.append(" switched off the other flags of its field:");
    const char* separator = " ";
    for (const ItemDef& other : kItemTable) {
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
        line.append("\n", 1);
    } else {
        --warnings.count;
    }
}

}  // namespace tw
