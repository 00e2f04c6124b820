// Prints the name of every setup item, one per line, in listing order.  The
// build embeds this list in the bash completion, so that the names offered
// there are exactly the ones the tool knows.
#include <cstdio>

#include "items/item_table.h"

int main() {
    for (const tw::ItemDef& item : tw::kItemTable) {
        if (std::puts(item.name) < 0) return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
