#include "items/item_listing.h"

#include "items/item_table.h"
#include "items/item_values.h"
#include "platform/console.h"

namespace tw {
namespace {

constexpr int kMinimumPageLimit = 24;
constexpr int kNoPageLimit = static_cast<int>(kItemCount) + 2;

}  // namespace

void listItems(Platform& platform, const SetupImage& image, Paging paging) {
    // The page limit is the screen's rows minus one, taken once; a page then
    // holds one item fewer than that.  Without paging no page ever fills.
    int pageLimit = paging == Paging::ByScreen ? platform.screenRows() : kNoPageLimit;
    if (pageLimit < kMinimumPageLimit) pageLimit = kMinimumPageLimit;
    platform.writeOut("\nCurrent item values:\n\n");
    int lineCount = 1;
    for (const ItemDef& item : kItemTable) {
        printItem(platform, image, item);
        if (++lineCount < pageLimit) continue;
        lineCount = 1;
        platform.writeOut("Press <Enter> to see more, any other key to exit...\n");
        if (!askEnter(platform)) return;
    }
}

}  // namespace tw
