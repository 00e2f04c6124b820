#include "params/export_items.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "items/item_table.h"
#include "items/item_values.h"
#include "params/parameter_source.h"
#include "platform/console.h"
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
void writeComment(Platform& platform, const char* format, ...) TW_PRINTF_FORMAT(2, 3);
void writeComment(Platform& platform, const char* format, ...) {
    char text[256];
    va_list values;
    va_start(values, format);
    std::vsnprintf(text, sizeof text, format, values);
    va_end(values);
    const std::size_t length = std::strlen(text);
    std::size_t start = 0;
    do {
        const std::size_t count = length - start < kCommentRoom ? length - start : kCommentRoom;
        platform.writeOut(kCommentStart);
        platform.writeOut({text + start, count});
        platform.writeOut("\n");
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
void writePiece(Platform& platform, char prefix, const ItemDef& item, const char* text,
                std::size_t count) {
    printOut(platform, "%c%s:", prefix, item.name);
    platform.writeOut({text, count});
    platform.writeOut("\n");
}

// Writes "=NAME:" with the start of the text, then "+NAME:" with the rest,
// each line within one piece.  The "=" line never carries a text that fills
// the room of the field: "=" leaves the field's last byte as it was, while
// "+" ends what it appends with a NUL.
void writeText(Platform& platform, const ItemDef& item, const FieldText& field) {
    const std::size_t pieceRoom = kLineRoom - std::strlen(item.name) - 2;
    const std::size_t room = item.size - 1u;
    std::size_t count = field.length < pieceRoom ? field.length : pieceRoom;
    if (count == room && room != 0) --count;
    writePiece(platform, '=', item, field.text, count);
    for (std::size_t start = count; start < field.length; start += count) {
        count = field.length - start < pieceRoom ? field.length - start : pieceRoom;
        writePiece(platform, '+', item, field.text + start, count);
    }
}

void writeString(Platform& platform, const ItemDef& item, const FieldText& field) {
    if (isPasswordItem(item)) {
        writeComment(platform, "%s is %s; passwords are never written", item.name,
                     field.length != 0 ? "set" : "empty");
    } else if (field.length == item.size) {
        writeComment(platform, "%s not written: fills all %u bytes; parameters set at most %u",
                     item.name, unsigned{item.size}, item.size - 1u);
    } else if (holdsAnyOf(field, isLowerAscii)) {
        writeComment(platform, "%s not written: lower-case letters, which parameters upper-case",
                     item.name);
    } else if (holdsAnyOf(field, breaksLine)) {
        writeComment(platform, "%s not written: a line feed, carriage return or Ctrl-Z", item.name);
    } else {
        writeText(platform, item, field);
    }
}

bool isOn(const SetupImage& image, const ItemDef& item) {
    return (getItemValue(image, item) & item.mask) != 0;
}

// The lines that give the item its value in `image`.
void writeItem(Platform& platform, const SetupImage& image, const ItemDef& item) {
    switch (item.kind) {
        case ItemKind::Flag:
            // "=" would clear the other flags of the field.
            printOut(platform, "%c%s\n", isOn(image, item) ? '+' : '-', item.name);
            break;
        case ItemKind::Variable:
            printOut(platform, "=%s:%lu\n", item.name,
                     static_cast<unsigned long>(getItemValue(image, item)));
            break;
        case ItemKind::String:
            writeString(platform, item, fieldText(image, item));
            break;
    }
}

}  // namespace

void exportItems(Platform& platform, const SetupImage& image, const char* path) {
    writeComment(platform, "Items of the setup file %s", path);
    for (const ItemDef& item : kItemTable) writeItem(platform, image, item);
}

void diffItems(Platform& platform, const SetupImage& image, const char* path,
               const SetupImage& other, const char* otherPath) {
    writeComment(platform, "Changes that make the items of %s equal to those of %s", path,
                 otherPath);
    for (const ItemDef& item : kItemTable) {
        if (!sameItemValue(image, other, item)) writeItem(platform, other, item);
    }
}

}  // namespace tw
