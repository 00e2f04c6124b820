// The paged listing of every item's current value.
#pragma once

#include "platform/roles/console.h"
#include "platform/roles/terminal.h"
#include "setup/setup_image.h"

namespace tw {

enum class Paging {
    ByScreen,  // a screenful at a time, until the end or a declined prompt
    None,      // all at once
};
// Prints the heading and every item.
void listItems(Console& console, Terminal& terminal, const SetupImage& image,
               Paging paging = Paging::ByScreen);

}  // namespace tw
