// The paged listing of every item's current value.
#pragma once

#include "platform/platform.h"
#include "setup/setup_image.h"

namespace tw {

// Prints every item, a screenful at a time, until the end or a declined prompt.
void listItems(Platform& platform, const SetupImage& image);

}  // namespace tw
