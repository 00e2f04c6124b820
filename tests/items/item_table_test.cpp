/*
 * Checks the table that places each named item in the setup image, and the functions that look up,
 * read, write and print items through it. The first tests hold the rows to the rules that the
 * functions depend on: unique names, fields inside the item area, usable widths and no overlap
 * except between flags. Later tests take rows from findItem and use them on an image in memory,
 * with the printed text caught by a MemoryPlatform. Where the table has no bad row to offer, a
 * test makes its own ItemDef to reach the error paths.
 */
#include "items/item_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "items/item_values.h"
#include "memory_platform.h"
#include "setup_builder.h"
#include "shared/fail.h"

namespace tw {
namespace {

// Small letters are left out on purpose: findItem compares exactly, so a parameter turned to upper
// case could not match a name that has them.
bool isNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

TEST(ItemTable, NamesAreUniqueAndWellFormed) {
    std::set<std::string> names;
    for (const ItemDef& item : kItemTable) {
        std::string name = item.name;
        EXPECT_FALSE(name.empty());
        EXPECT_LE(name.size(), kMaxItemName) << name;
        for (char c : name) EXPECT_TRUE(isNameCharacter(c)) << name;
        // insert gives false in `second` when the name is already in the set, which exposes a
        // duplicate.
        EXPECT_TRUE(names.insert(name).second) << "duplicate " << name;
    }
    EXPECT_EQ(names.size(), 148u);
}

TEST(ItemTable, FieldsLieInTheItemAreaAndOnlyFlagsShare) {
    // Slot 0 catches a row whose kind is none of the three. The sum of slots 1 to 3 further down
    // would then fall short of 148.
    int kinds[4] = {};
    for (const ItemDef& item : kItemTable) {
        SCOPED_TRACE(item.name);
        ++kinds[static_cast<int>(item.kind)];
        EXPECT_GE(item.offset, 11);
        // The end is exclusive: the last byte an item may use is 9973.
        EXPECT_LE(item.offset + item.size, 9974);
        if (item.kind == ItemKind::String) {
            EXPECT_GE(item.size, 2);
            EXPECT_EQ(item.mask, 0u);
        } else {
            // Reading and writing a value works for these widths; size 3, for one, throws Failure.
            EXPECT_TRUE(item.size == 1 || item.size == 2 || item.size == 4);
        }
        if (item.kind == ItemKind::Variable) {
            EXPECT_EQ(item.mask, 0u);
        }
        if (item.kind == ItemKind::Flag) {
            // Taking 1 away flips the lowest set bit and all below it, so a single bit leaves
            // nothing: 0x4000 & 0x3FFF is 0. A mask of 0 passes too, hence the next check.
            EXPECT_EQ(item.mask & (item.mask - 1), 0u) << "one bit per flag";
            EXPECT_NE(item.mask, 0u);
            // Shifts by the field's width in two steps, because one shift of a 32-bit mask by 32
            // is undefined. In a one-byte field, mask 0x100 shifted by 7 and then 1 leaves 1 and
            // fails.
            EXPECT_EQ(item.mask >> (8 * item.size - 1) >> 1, 0u) << "mask wider than field";
        }
    }
    EXPECT_EQ(kinds[1] + kinds[2] + kinds[3], 148);
    for (const ItemDef& one : kItemTable) {
        for (const ItemDef& other : kItemTable) {
            if (&one == &other) continue;
            // Both ranges exclude their end, so neighbours do not count as overlapping: LOGFILE
            // covers 11 to 81, and a field may begin at 82.
            bool overlap =
                one.offset < other.offset + other.size && other.offset < one.offset + one.size;
            if (!overlap) continue;
            bool sharedFlags = one.kind == ItemKind::Flag && other.kind == ItemKind::Flag &&
                               one.offset == other.offset && one.size == other.size;
            EXPECT_TRUE(sharedFlags) << one.name << " overlaps " << other.name;
            if (sharedFlags) {
                // Flags may share a field but not a bit, or switching one would switch the other.
                EXPECT_EQ(one.mask & other.mask, 0u) << one.name << " " << other.name;
            }
        }
    }
}

TEST(ItemTable, KnownRowsAndOrder) {
    EXPECT_STREQ(kItemTable[0].name, "LOGFILE");
    EXPECT_STREQ(kItemTable[147].name, "NODELISTPATH");
    const ItemDef* limited = findItem("LIMITED_ANSWER");
    ASSERT_NE(limited, nullptr);
    EXPECT_EQ(limited->offset, 456);
    EXPECT_EQ(limited->mask, 0x4000u);
    EXPECT_EQ(findItem("RETRYDELAY")->offset, 1059);
    EXPECT_EQ(findItem("REQLISTED")->mask, 0x04u);
    EXPECT_EQ(findItem("SLAVEPWD")->size, 21);
}

TEST(FindItem, MatchesWholeNamesExactly) {
    // Compares addresses: the result points into the table and is not a copy.
    EXPECT_EQ(findItem("LOGFILE"), &kItemTable[0]);
    for (const char* miss : {"LOGFIL", "LOGFILES", "", "logfile"})
        EXPECT_EQ(findItem(miss), nullptr) << miss;
    for (const ItemDef& item : kItemTable) EXPECT_EQ(findItem(item.name), &item);
}

TEST(ItemValues, ReadAndWriteByFieldWidth) {
    SetupImage image = SetupBuilder().sealed();
    const ItemDef& retry = *findItem("RETRYDELAY");
    // One byte keeps 300 - 256 = 44; too large a value is cut, not refused.
    setItemValue(image, retry, 300);
    EXPECT_EQ(image.bytes[1059], 44);
    EXPECT_EQ(getItemValue(image, retry), 44u);
    const ItemDef& baud = *findItem("MODEMBAUD");
    // Two bytes keep 0x9600, which is 38400, stored with the low byte first.
    setItemValue(image, baud, 0xFFFF9600u);
    EXPECT_EQ(image.bytes[476], 0x00);
    EXPECT_EQ(image.bytes[477], 0x96);
    EXPECT_EQ(getItemValue(image, baud), 38400u);
    const ItemDef& switches = *findItem("NOUNLISTED");
    // For a flag item the whole 32-bit field is written and read, not just the item's own bit.
    // Code that changes one flag must therefore keep the others itself.
    setItemValue(image, switches, 0x80000001u);
    EXPECT_EQ(getItemValue(image, switches), 0x80000001u);
    EXPECT_EQ(image.bytes[459], 0x80);
}

TEST(ItemValues, OddFieldSizeEndsTheRun) {
    SetupImage image;
    const ItemDef odd{"ODD", ItemKind::Variable, 100, 3, 0};
    EXPECT_THROW(getItemValue(image, odd), Failure);
    EXPECT_THROW(setItemValue(image, odd, 1), Failure);
}

std::string displayLine(const SetupImage& image, const ItemDef& item) {
    MemoryPlatform platform;
    printItem(platform, image, item);
    return platform.out;
}

// Names are set flush right in 15 columns. With REQALL's field at 0xF1, REQNONE is off because its
// bit, 0x02, is clear. The password of 20 characters appears as eight asterisks, so its length
// does not show.
TEST(PrintItem, ShowsEachKindInItsColumn) {
    SetupImage image = SetupBuilder()
                           .text("LOGFILE", "C:\\TW\\TW.LOG")
                           .flag("LIMITED_ANSWER")
                           .number("MODEMBAUD", 38400)
                           .number("REQALL", 0xF1)
                           .text("SLAVEPWD", "A VERY LONG PASSWORD")
                           .sealed();
    struct Case {
        const char* name;
        const char* line;
    } cases[] = {
        {"LOGFILE", "*         LOGFILE: C:\\TW\\TW.LOG\n"},
        {"NOUNKNOWNPOINTS", "* NOUNKNOWNPOINTS: Off\n"},
        {"LIMITED_ANSWER", "*  LIMITED_ANSWER: On\n"},
        {"MAILONLY", "*        MAILONLY: Off\n"},
        {"MODEMBAUD", "*       MODEMBAUD: 38400\n"},
        {"REQALL", "*          REQALL: On\n"},
        {"REQNONE", "*         REQNONE: Off\n"},
        {"REQLIMITED", "*      REQLIMITED: Off\n"},
        {"SLAVEPWD", "*        SLAVEPWD: ********\n"},
        {"PREFIX", "*          PREFIX: \n"},
        {"RETRYDELAY", "*      RETRYDELAY: 0\n"},
    };
    for (const Case& test : cases) EXPECT_EQ(displayLine(image, *findItem(test.name)), test.line);

    // An empty password shows no asterisks, so one can see that none is set.
    SetupImage emptyPassword = SetupBuilder().sealed();
    EXPECT_EQ(displayLine(emptyPassword, *findItem("SLAVEPWD")), "*        SLAVEPWD: \n");
}

TEST(PrintItem, StringWithoutTerminatorStopsAtFieldEnd) {
    SetupImage image;
    std::memset(image.bytes + 11, 'A', 71);  // LOGFILE full, PREFIX's flags after it
    // The first byte after LOGFILE (11 + 71 = 82). It would appear in the line if printing ran
    // past the field in search of a NUL.
    image.bytes[82] = 'B';
    EXPECT_EQ(displayLine(image, kItemTable[0]),
              "*         LOGFILE: " + std::string(71, 'A') + "\n");
}

// Unlike getItemValue and setItemValue, which throw on a bad size, printing puts a warning in the
// value's place, so a listing can go on to the next item.
TEST(PrintItem, DamagedDefinitionsPrintAWarningAndGoOn) {
    SetupImage image;
    struct Case {
        ItemDef item;
        const char* line;
    } cases[] = {
        {{"BADFLAG", ItemKind::Flag, 100, 3, 1},
         "*         BADFLAG: <unknown bit field item size> -- contact author!\a\n"},
        {{"BADVAR", ItemKind::Variable, 100, 8, 0},
         "*          BADVAR: <unknown variable item size> -- contact author!\a\n"},
        {{"BADKIND", static_cast<ItemKind>(9), 100, 1, 0},
         "*         BADKIND: <unknown item type> -- contact author!\a\n"},
    };
    for (const Case& test : cases) EXPECT_EQ(displayLine(image, test.item), test.line);
}

}  // namespace
}  // namespace tw
