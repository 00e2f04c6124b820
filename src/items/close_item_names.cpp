#include "items/close_item_names.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "items/item_table.h"

namespace tw {
namespace {

// The edits that turn one text into the other: a character changed, left
// out or added, or two neighbours swapped, each counting one.
std::size_t editDistance(std::string_view from, std::string_view to) {
    const std::size_t columns = to.size() + 1;
    std::vector<std::size_t> rows(3 * columns);
    std::size_t* before = rows.data();  // two rows up, for a swap
    std::size_t* previous = before + columns;
    std::size_t* current = previous + columns;
    for (std::size_t j = 0; j < columns; ++j) previous[j] = j;
    for (std::size_t i = 1; i <= from.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j < columns; ++j) {
            const std::size_t change = from[i - 1] == to[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + change});
            if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[to.size()];
}

// How many edits a name of that length may be off and still be meant.
std::size_t allowedEdits(std::size_t length) {
    return length <= 4 ? 1 : length <= 8 ? 2 : 3;
}

}  // namespace

std::string closeItemNames(std::string_view name) {
    constexpr std::size_t kMostShown = 3;
    std::size_t best = allowedEdits(name.size());
    std::vector<const char*> nearest;
    for (const ItemDef& item : kItemTable) {
        const std::size_t distance = editDistance(name, item.name);
        if (distance > best) continue;
        if (distance < best) nearest.clear();
        best = distance;
        nearest.push_back(item.name);
    }
    if (nearest.empty() || best == 0) return {};
    if (nearest.size() > kMostShown) nearest.resize(kMostShown);
    std::string hint = "twtune: did you mean ";
    for (std::size_t index = 0; index < nearest.size(); ++index) {
        if (index != 0) hint += index + 1 == nearest.size() ? " or " : ", ";
        hint += nearest[index];
    }
    hint += "?\n";
    return hint;
}

}  // namespace tw
