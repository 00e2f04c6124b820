#include "params/export_items.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "items/item_table.h"
#include "items/item_values.h"
#include "memory_platform.h"
#include "setup/save_setup.h"
#include "setup_builder.h"

namespace tw {
namespace {

std::string bytesOf(const SetupImage& image) {
    return std::string(reinterpret_cast<const char*>(image.bytes), kSetupSize);
}

SetupImage imageOf(const std::string& bytes) {
    SetupImage image;
    std::memcpy(image.bytes, bytes.data(), kSetupSize);
    return image;
}

// Runs the tool in process on files held in memory; returns standard output
// and checks the exit status.
std::string runOn(MemoryPlatform& platform, std::vector<const char*> arguments, int status = 0) {
    arguments.insert(arguments.begin(), "twtune");
    platform.out.clear();
    EXPECT_EQ(runTwtune(platform, static_cast<int>(arguments.size()), arguments.data()), status)
        << platform.out;
    return platform.out;
}

// Each item's display line, as the listing shows it.
std::vector<std::string> displayLines(const SetupImage& image) {
    std::vector<std::string> lines;
    MemoryPlatform platform;
    for (const ItemDef& item : kItemTable) {
        const std::size_t start = platform.out.size();
        printItem(platform, image, item);
        lines.push_back(platform.out.substr(start));
    }
    return lines;
}

// The items that comment lines name (the first word after "; ").
std::set<std::string> commentedItems(const std::string& lines) {
    std::set<std::string> names;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("; ", 0) != 0) continue;
        const std::string word = line.substr(2, line.find(' ', 2) - 2);
        if (findItem(word.c_str()) != nullptr) names.insert(word);
    }
    return names;
}

// Applies response-file lines to `target` through "@" as a user would, and
// returns the image written.
SetupImage applied(const SetupImage& target, const std::string& lines) {
    MemoryPlatform platform;
    platform.addFile("SETUP.TW", bytesOf(target));
    platform.addFile("CHANGES.RSP", lines);
    runOn(platform, {"@CHANGES.RSP"});
    return imageOf(platform.contents("SETUP.TW"));
}

// Expects every item but the commented ones to show the same value.
void expectSameValues(const SetupImage& actual, const SetupImage& expected,
                      const std::set<std::string>& commented) {
    const std::vector<std::string> got = displayLines(actual), want = displayLines(expected);
    for (std::size_t index = 0; index < kItemCount; ++index) {
        if (commented.count(kItemTable[index].name) != 0) continue;
        ASSERT_EQ(got[index], want[index]);
    }
}

// Valid images with random values in every item; string fields hold texts
// of every form a parameter can or cannot set, with random bytes after them.
class RandomSetups {
  public:
    explicit RandomSetups(unsigned seed) : random_(seed) {}

    // A sealed image; `unwritable` receives the items no parameter can set.
    SetupImage next(std::set<std::string>& unwritable) {
        SetupImage image = base_;
        unwritable.clear();
        for (const ItemDef& item : kItemTable) {
            std::uint8_t* field = image.bytes + item.offset;
            for (std::size_t index = 0; index < item.size; ++index) {
                field[index] = static_cast<std::uint8_t>(random_());
            }
            if (item.kind != ItemKind::String) continue;
            if (!fillText(field, item.size) || isPasswordItem(item)) unwritable.insert(item.name);
        }
        sealSetup(image);
        return image;
    }

  private:
    char writableCharacter() {
        static constexpr char kAlphabet[] = " \t\"';:@=+-.\\/0123456789ABCXYZ_\x01\x1b\x7f\xe9\xff";
        return kAlphabet[random_() % (sizeof kAlphabet - 1)];
    }

    // Writes a text into the field; false when no parameter can set it.
    bool fillText(std::uint8_t* field, std::size_t size) {
        const std::size_t room = size - 1;
        const auto form = random_() % 6;
        std::size_t length = form == 0 ? 0 : random_() % (room + 1);
        if (form == 1) length = room;  // as long as a parameter can make it
        if (form == 2) length = size;  // no NUL in the field at all
        for (std::size_t index = 0; index < length; ++index) {
            field[index] = static_cast<std::uint8_t>(writableCharacter());
        }
        if (length < size) field[length] = 0;
        if (length == 0 || form < 3) return length < size;
        const char spoilers[] = {'a', 'q', 'z', '\n', '\r', '\x1a'};
        field[random_() % length] = static_cast<std::uint8_t>(spoilers[random_() % 6]);
        return false;
    }

    std::minstd_rand random_;
    const SetupImage base_ = SetupBuilder().patternUnnamedBytes().sealed();
};

TEST(ExportItems, RoundTripsEveryWritableValueOfRandomImages) {
    RandomSetups setups(20261216);
    std::set<std::string> unwritable, targetUnwritable;
    for (int round = 0; round < 10000; ++round) {
        SCOPED_TRACE(round);
        const SetupImage source = setups.next(unwritable);
        const SetupImage target = setups.next(targetUnwritable);
        MemoryPlatform platform;
        platform.addFile("SOURCE.TW", bytesOf(source));
        platform.addFile("TARGET.TW", bytesOf(target));

        const std::string exported = runOn(platform, {"SOURCE.TW", "--export"});
        ASSERT_EQ(exported.rfind("; Items of the setup file SOURCE.TW\n", 0), 0u);
        ASSERT_EQ(commentedItems(exported), unwritable) << exported;
        expectSameValues(applied(target, exported), source, unwritable);

        // Two random images differ, which --diff tells by its exit status.
        const std::string differences = runOn(platform, {"TARGET.TW", "--diff", "SOURCE.TW"}, 2);
        const std::set<std::string> commented = commentedItems(differences);
        for (const std::string& name : commented) ASSERT_EQ(unwritable.count(name), 1u) << name;
        expectSameValues(applied(target, differences), source, commented);
        if (HasFatalFailure()) return;
    }
}

TEST(ExportItems, WritesEachKindAsParameters) {
    const SetupImage image = SetupBuilder()
                                 .text("LOGFILE", std::string(70, 'L').c_str())
                                 .text("SYSTEMPATH", std::string(70, 'S').c_str())
                                 .text("OKMSG", "OK:  \t")
                                 .text("PREFIX", "atdt")
                                 .text("SLAVEPWD", "X")
                                 .number("MODEMBAUD", 38400)
                                 .flag("LIMITED_ANSWER")
                                 .sealed();
    MemoryPlatform platform;
    exportItems(platform, image, "C:\\TW\\SETUP.TW");
    const std::string out = platform.out;
    // A text that fills the room of its field never goes whole into "=".
    const std::vector<std::string> lines = {
        "; Items of the setup file C:\\TW\\SETUP.TW\n",
        "\n=LOGFILE:" + std::string(69, 'L') + "\n+LOGFILE:L\n",
        "\n=SYSTEMPATH:" + std::string(67, 'S') + "\n+SYSTEMPATH:SSS\n",
        "\n=OKMSG:OK:  \t\n",
        "\n; PREFIX not written: lower-case letters, which parameters upper-case\n",
        "\n; SLAVEPWD is set; passwords are never written\n",
        "\n=MODEMBAUD:38400\n",
        "\n+LIMITED_ANSWER\n",
        "\n-LOGDEBUG\n",
    };
    for (const std::string& line : lines) {
        EXPECT_NE(out.find(line), std::string::npos) << line;
    }
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) EXPECT_LE(line.size(), 79u) << line;
}

TEST(ExportItems, DiffOfEqualItemsIsItsHeadingAlone) {
    SetupImage image = SetupBuilder().text("LOGFILE", "C:\\TW.LOG").sealed();
    SetupImage other = image;
    other.bytes[kDataOffset + kDataSize - 1] ^= 0xFF;  // a byte that no item holds
    sealSetup(other);
    MemoryPlatform platform;
    const std::string longPath(79, 'P');
    diffItems(platform, image, "SETUP.BAK", other, longPath.c_str());
    // A comment too long for one piece of a response file line goes on.
    const std::string heading =
        "Changes that make the items of SETUP.BAK equal to those of " + longPath;
    EXPECT_EQ(platform.out, "; " + heading.substr(0, 77) + "\n; " + heading.substr(77) + "\n");
}

}  // namespace
}  // namespace tw
