// Warnings on standard error where a parameter stores something other than
// what was typed, run on the built tool of any host: the echo and the stored
// file stay exactly as they were without them.
#include <gtest/gtest.h>

#include <cstring>

#include "e2e_support.h"
#include "items/item_table.h"
#include "items/item_values.h"
#include "setup/save_setup.h"
#include "setup_builder.h"

namespace tw {
namespace {

// Checks that a parameter whose stored value differs from the typed one brings a warning while the
// run still succeeds. Each case gives the arguments, the echo, the warnings and the items that end
// up changed. The tool runs on a new copy of one demo setup, and withStored applies the listed
// items to the same setup to get the expected file. Items missing from that list must therefore
// keep their old bytes.
struct Stored {
    const char* item;
    const char* text;  // for a string item; nullptr for a number or a flag field
    std::uint32_t value = 0;
};

// Takes the image by value, so the caller's old setup stays intact for the next case.
SetupImage withStored(SetupImage image, const std::vector<Stored>& changes) {
    for (const Stored& change : changes) {
        // Every change must name an item of the table, because the result is dereferenced at once.
        const ItemDef& item = *findItem(change.item);
        if (change.text != nullptr) {
            // Copies at most size - 1 characters and fills the rest of that span with zeros, which
            // clears the tail of a longer old text; the field's last byte is not touched.
            std::strncpy(reinterpret_cast<char*>(image.bytes + item.offset), change.text,
                         item.size - 1u);
        } else {
            setItemValue(image, item, change.value);
        }
    }
    sealSetup(image);
    return image;
}

TEST(Warnings, SayWhatWasStoredAndChangeNothingElse) {
    const SetupImage old = demoSetup();
    // Numbers wrap at the width of their field: 115200 - 65536 = 49664, 300 - 256 = 44, and 10 -
    // 50 = -40 becomes 216. Text is cut instead: TIDEWELL has 8 characters, so 2 of BAY fit and X
    // finds no room.
    struct Case {
        std::vector<std::string> arguments;
        std::string echo;
        // In the order of the arguments; a single one can bring two warnings, as =Clock:Off does.
        std::string warnings;
        // Final values only: RETRYDELAY goes to 44 and then 255, and just 255 is listed. RETRYBUSY
        // is left out where "+ 5" adds 0 to its 10.
        std::vector<Stored> stored;
    } cases[] = {
        {{"=ModemBaud:115200"},
         "*       MODEMBAUD: 49664\n",
         "Warning: MODEMBAUD holds 0 to 65535, so 115200 was stored as 49664\n",
         {{"MODEMBAUD", nullptr, 49664}}},
        {{"=RetryDelay:300", "=RETRYDELAY:-1"},
         "*      RETRYDELAY: 44\n*      RETRYDELAY: 255\n",
         "Warning: RETRYDELAY holds 0 to 255, so 300 was stored as 44\n"
         "Warning: RETRYDELAY holds 0 to 255, so -1 was stored as 255\n",
         {{"RETRYDELAY", nullptr, 255}}},
        {{"-RetryBusy:50"},
         "*       RETRYBUSY: 216\n",
         "Warning: RETRYBUSY holds 0 to 255, so 10 - 50 was stored as 216\n",
         {{"RETRYBUSY", nullptr, 216}}},
        {{"=RetryDelay:abc", "+RETRYBUSY:+ 5"},
         "*      RETRYDELAY: 0\n*       RETRYBUSY: 10\n",
         "Warning: \"ABC\" does not begin with a number and counts as 0; RETRYDELAY is now 0\n"
         "Warning: \"+ 5\" does not begin with a number and counts as 0; RETRYBUSY is now 10\n",
         {{"RETRYDELAY", nullptr, 0}}},
        {{"=BBSName:ThisNameIsWayTooLong"},
         "*         BBSNAME: THISNAMEIS\n",
         "Warning: BBSNAME holds 10 characters, so only the first 10 of 20 were stored\n",
         {{"BBSNAME", "THISNAMEIS"}}},
        {{"=BBSName:Tidewell", "+BBSNAME:Bay", "+BBSNAME:X"},
         "*         BBSNAME: TIDEWELL\n*         BBSNAME: TIDEWELLBA\n"
         "*         BBSNAME: TIDEWELLBA\n",
         "Warning: BBSNAME holds 10 characters, so only 2 of the 3 were appended\n"
         "Warning: BBSNAME holds 10 characters and is full, so nothing was appended\n",
         {{"BBSNAME", "TIDEWELLBA"}}},
        // CLOCK shares its field with DTR_HANGUP and ZONE_ADAPTION, both on;
        // "=" leaves the mask alone in the field.
        {{"=Clock:Off"},
         "*           CLOCK: On\n",
         "Warning: CLOCK is a flag and takes no value; \"OFF\" was ignored and it is On\n"
         "Warning: =CLOCK switched off the other flags of its field: DTR_HANGUP, ZONE_ADAPTION\n",
         {{"CLOCK", nullptr, findItem("CLOCK")->mask}}},
        {{"=LogDebug"},
         "*        LOGDEBUG: On\n",
         "Warning: =LOGDEBUG switched off the other flags of its field: LOGFATAL, LOGERROR, "
         "LOGBRIEF, LOGACCT, LOGXFER\n",
         {{"LOGDEBUG", nullptr, findItem("LOGDEBUG")->mask}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments[0]);
        // A new directory for each case, since the run before has replaced its setup file and left
        // a backup.
        TempDir dir;
        writeHostText(dir.file("SETUP.TW"), bytesOf(old));
        ToolOptions options;
        options.directory = dir.path();
        const ToolRun run = runTwtune(test.arguments, options);
        EXPECT_EQ(run.out, "Reading file SETUP.TW\nUpdating item(s)...\n" + test.echo +
                               "Old setup saved in SETUP.BAK\nWriting file SETUP.TW\nDone...\n");
        EXPECT_EQ(run.err, kBanner + test.warnings);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(readHostFile(dir.file("SETUP.TW")), bytesOf(withStored(old, test.stored)));
    }
}

}  // namespace
}  // namespace tw
