#include "items/item_listing.h"

#include <cstring>

#include "items/item_table.h"
#include "items/item_values.h"
#include "shared/print.h"

namespace tw {
namespace {

constexpr int kMinimumPageLimit = 24;
constexpr int kNoPageLimit = static_cast<int>(kItemCount) + 2;

constexpr char kHeading[] = "\nCurrent item values:\n\n";
constexpr char kMorePrompt[] = "Press <Enter> to see more, any other key to exit...\n";

// The text of a page, gathered and handed to the console as one block rather
// than a line at a time.  A page too long for the buffer (a screen of many
// rows) is handed over in pieces; the output is the same either way.
class PageText {
  public:
    explicit PageText(Console& console) : console_(console) {}

    void add(const SetupImage& image, const ItemDef& item) {
        makeRoom(kMaxItemLine);
        used_ +=
            formatItem(image, item, std::span<char, kMaxItemLine>(text_ + used_, kMaxItemLine));
    }
    template <std::size_t size>
    void add(const char (&text)[size]) {
        static_assert(size - 1 <= sizeof text_);
        makeRoom(size - 1);
        std::memcpy(text_ + used_, text, size - 1);
        used_ += size - 1;
    }
    void writeOut() {
        console_.writeOut({text_, used_});
        used_ = 0;
    }

  private:
    void makeRoom(std::size_t size) {
        if (size > sizeof text_ - used_) writeOut();
    }

    Console& console_;
    char text_[4096];
    std::size_t used_ = 0;
};

}  // namespace

void listItems(Console& console, Terminal& terminal, const SetupImage& image, Paging paging) {
    // The page limit is the screen's rows minus one, taken once; a page then
    // holds one item fewer than that.  Without paging no page ever fills.
    int pageLimit = paging == Paging::ByScreen ? screenRows(terminal) : kNoPageLimit;
    if (pageLimit < kMinimumPageLimit) pageLimit = kMinimumPageLimit;
    PageText page(console);
    page.add(kHeading);
    int lineCount = 1;
    for (const ItemDef& item : kItemTable) {
        page.add(image, item);
        if (++lineCount < pageLimit) continue;
        lineCount = 1;
        page.add(kMorePrompt);
        page.writeOut();
        if (!askEnter(console, terminal)) return;
    }
    page.writeOut();
}

}  // namespace tw
