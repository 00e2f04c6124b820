// Prints the name of every setup item, one per line, in listing order; with
// --flags, only those of the flag items.  The build embeds these lists in the
// bash completion, so that the names offered there are exactly the ones the
// tool knows.
#include <cstdio>
#include <cstring>

#include "items/item_table.h"

int main(int argc, char** argv) {
    const bool flagsOnly = argc == 2 && std::strcmp(argv[1], "--flags") == 0;
    if (argc > 1 && !flagsOnly) {
        std::fputs("usage: list_item_names [--flags]\n", stderr);
        return 2;
    }
    for (const tw::ItemDef& item : tw::kItemTable) {
        if (flagsOnly && item.kind != tw::ItemKind::Flag) continue;
        if (std::puts(item.name) < 0) return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
