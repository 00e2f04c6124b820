#include "items/item_listing.h"

#include <gtest/gtest.h>

#include <string>

#include "items/item_values.h"
#include "memory_platform.h"
#include "setup_builder.h"

namespace tw {
namespace {

constexpr char kMorePrompt[] = "Press <Enter> to see more, any other key to exit...\n";

// The item numbers (1-based) after which the listing prompted.
std::vector<int> promptsAfter(const std::string& out) {
    std::vector<int> prompts;
    int items = 0;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        std::string line = out.substr(start, end - start + 1);
        if (line.rfind("* ", 0) == 0) ++items;
        if (line == kMorePrompt) prompts.push_back(items);
        start = end + 1;
    }
    return prompts;
}

TEST(ListItems, PagesByScreenRows) {
    struct Case {
        int rows;  // of the window
        std::vector<int> prompts;
    } cases[] = {
        {25, {23, 46, 69, 92, 115, 138}},
        {1, {23, 46, 69, 92, 115, 138}},  // any smaller screen counts as 25 lines
        {0, {23, 46, 69, 92, 115, 138}},  // as does one whose size is not known
        {43, {41, 82, 123}},
        {50, {48, 96, 144}},
        {149, {147}},
        {150, {148}},  // the last item fills the page: the prompt still follows
    };
    const SetupImage image = SetupBuilder().sealed();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.rows);
        MemoryPlatform platform;
        platform.rows = test.rows;
        platform.keys.assign(10, 13);
        listItems(platform, platform, image);
        EXPECT_EQ(platform.out.rfind("\nCurrent item values:\n\n", 0), 0u);
        EXPECT_EQ(promptsAfter(platform.out), test.prompts);
        EXPECT_EQ(platform.keys.size(), 10 - test.prompts.size());
    }
}

TEST(ListItems, APageOfLongValuesComesOutWhole) {
    // Every text filled to its field: one page of all items then runs longer
    // than the listing gathers before it hands the text on.
    SetupBuilder builder;
    for (const ItemDef& item : kItemTable) {
        if (item.kind == ItemKind::String)
            builder.text(item.name, std::string(item.size - 1u, 'V').c_str());
    }
    const SetupImage image = builder.sealed();
    MemoryPlatform expected;
    expected.writeOut("\nCurrent item values:\n\n");
    for (const ItemDef& item : kItemTable) printItem(expected, image, item);
    expected.writeOut(kMorePrompt);
    ASSERT_GT(expected.out.size(), 5000u);

    MemoryPlatform platform;
    platform.rows = 150;
    platform.keys = {13};
    listItems(platform, platform, image);
    EXPECT_EQ(platform.out, expected.out);
}

TEST(ListItems, AnyKeyButEnterStopsAndTypeAheadIsDiscarded) {
    const SetupImage image = SetupBuilder().sealed();
    MemoryPlatform platform;
    // Two keys typed ahead (Escape, Enter) are thrown away; then Enter, then
    // an extended key's first code, which declines.
    platform.keys = {27, 13, 13, 0, 13};
    platform.waitingKeys = 2;
    listItems(platform, platform, image);
    EXPECT_EQ(promptsAfter(platform.out), (std::vector<int>{23, 46}));
    EXPECT_EQ(platform.keys.size(), 1u);
    EXPECT_TRUE(platform.out.size() > 0 &&
                platform.out.substr(platform.out.size() - sizeof kMorePrompt + 1) == kMorePrompt);
}

}  // namespace
}  // namespace tw
