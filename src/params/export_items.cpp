#include "params/export_items.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "items/item_table.h"
#include "items/item_values.h"
#include "params/parameter_source.h"
#include "shared/fail.h"
#include "shared/print.h"
#include "shared/printf_format.h"
#include "shared/text.h"

namespace tw {
namespace {

// A response file yields longer lines in pieces, and a piece that is not the
// first is read as a parameter of its own; every line written stays within
// one piece.
constexpr std::size_t kLineRoom = kMaxResponseLine;
constexpr char kCommentStart[] = "; ";
constexpr std::size_t kCommentRoom = kLineRoom - (sizeof kCommentStart - 1);

// Prints a comment as lines that each fit one piece.
void writeComment(Console& console, const char* format, ...) TW_PRINTF_FORMAT(2, 3);
void writeComment(Console& console, const char* format, ...) {
    char text[256];
    va_list values;
    va_start(values, format);
    std::vsnprintf(text, sizeof text, format, values);
    va_end(values);
    const std::size_t length = std::strlen(text);
    std::size_t start = 0;
    do {
        const std::size_t count = length - start < kCommentRoom ? length - start : kCommentRoom;
        console.writeOut(kCommentStart);
        console.writeOut({text + start, count});
        console.writeOut("\n");
        start += count;
    } while (start < length);
}

struct FieldText {
    const char* text;
    std::size_t length;
};

FieldText fieldText(const SetupImage& image, const ItemDef& item) {
    const char* text = reinterpret_cast<const char*>(image.bytes + item.offset);
    return {text, strnlen(text, item.size)};
}

bool holdsAnyOf(const FieldText& field, bool (*test)(char)) {
    for (std::size_t index = 0; index < field.length; ++index) {
        if (test(field.text[index])) return true;
    }
    return false;
}

// A line feed ends a response file's line, a carriage return is dropped and
// a Ctrl-Z ends the file.
bool breaksLine(char c) {
    return c == '\n' || c == '\r' || c == '\x1a';
}

// One parameter line: the prefix, the name, a colon and `count` characters
// of the text.
void writePiece(Console& console, char prefix, const ItemDef& item, const char* text,
                std::size_t count) {
    printOut(console, "%c%s:", prefix, item.name);
    console.writeOut({text, count});
    console.writeOut("\n");
}

// Writes "=NAME:" with the start of the text, then "+NAME:" with the rest,
// each line within one piece.  The "=" line never carries a text that fills
// the room of the field: "=" leaves the field's last byte as it was, while
// "+" ends what it appends with a NUL.
void writeText(Console& console, const ItemDef& item, const FieldText& field) {
    const std::size_t pieceRoom = kLineRoom - std::strlen(item.name) - 2;
    const std::size_t room = item.size - 1u;
    std::size_t count = field.length < pieceRoom ? field.length : pieceRoom;
    if (count == room && room != 0) --count;
    writePiece(console, '=', item, field.text, count);
    for (std::size_t start = count; start < field.length; start += count) {
        count = field.length - start < pieceRoom ? field.length - start : pieceRoom;
        writePiece(console, '+', item, field.text + start, count);
    }
}

// Why no parameter can give a string item its value, or nullptr where one
// can.  The password is never written and is left out here.
const char* unwritableText(const ItemDef& item, const FieldText& field) {
    if (field.length == item.size) return "it fills its field, a byte more than a parameter sets";
    if (holdsAnyOf(field, isLowerAscii)) return "lower-case letters, which parameters upper-case";
    if (holdsAnyOf(field, breaksLine)) return "a line feed, carriage return or Ctrl-Z";
    return nullptr;
}

void writeString(Console& console, const ItemDef& item, const FieldText& field) {
    const char* unwritable = isPasswordItem(item) ? nullptr : unwritableText(item, field);
    if (isPasswordItem(item)) {
        writeComment(console, "%s is %s; passwords are never written", item.name,
                     field.length != 0 ? "set" : "empty");
    } else if (field.length == item.size) {
        writeComment(console, "%s not written: fills all %u bytes; parameters set at most %u",
                     item.name, unsigned{item.size}, item.size - 1u);
    } else if (unwritable != nullptr) {
        writeComment(console, "%s not written: %s", item.name, unwritable);
    } else {
        writeText(console, item, field);
        return;
    }
    if (unwritable != nullptr) {
        printErr(console, "Warning: %s is written as a comment only: %s\n", item.name, unwritable);
    }
}

// Fails a strict export or diff before it prints anything, at the first of
// `items` whose value in `image` no parameter can give.
void refuseUnwritable(const SetupImage& image, const std::vector<const ItemDef*>& items) {
    for (const ItemDef* item : items) {
        if (item->kind != ItemKind::String || isPasswordItem(*item)) continue;
        if (const char* why = unwritableText(*item, fieldText(image, *item))) {
            failOnStandardError("Refused by --strict: %s can be written as a comment only: %s\n",
                                item->name, why);
        }
    }
}

bool isOn(const SetupImage& image, const ItemDef& item) {
    return (getItemValue(image, item) & item.mask) != 0;
}

// The lines that give the item its value in `image`.
void writeItem(Console& console, const SetupImage& image, const ItemDef& item) {
    switch (item.kind) {
        case ItemKind::Flag:
            // "=" would clear the other flags of the field.
            printOut(console, "%c%s\n", isOn(image, item) ? '+' : '-', item.name);
            break;
        case ItemKind::Variable:
            printOut(console, "=%s:%lu\n", item.name,
                     static_cast<unsigned long>(getItemValue(image, item)));
            break;
        case ItemKind::String:
            writeString(console, item, fieldText(image, item));
            break;
    }
}

}  // namespace

void exportItems(Console& console, const SetupImage& image, const char* path, bool strict) {
    if (strict) {
        std::vector<const ItemDef*> every;
        for (const ItemDef& item : kItemTable) every.push_back(&item);
        refuseUnwritable(image, every);
    }
    writeComment(console, "Items of the setup file %s", path);
    for (const ItemDef& item : kItemTable) writeItem(console, image, item);
}

bool diffItems(Console& console, const SetupImage& image, const char* path, const SetupImage& other,
               const char* otherPath, bool strict) {
    if (strict) {
        std::vector<const ItemDef*> differing;
        for (const ItemDef& item : kItemTable) {
            if (!sameItemValue(image, other, item)) differing.push_back(&item);
        }
        refuseUnwritable(other, differing);
    }
    writeComment(console, "Changes that make the items of %s equal to those of %s", path,
                 otherPath);
    bool differ = false;
    for (const ItemDef& item : kItemTable) {
        if (sameItemValue(image, other, item)) continue;
        writeItem(console, other, item);
        differ = true;
    }
    return differ;
}

}  // namespace tw
