// The setup as response-file text: lines of parameters that, applied with
// "@", give items the values they hold in an image.  The inverse of
// applying parameters.
#pragma once

#include "platform/roles/console.h"
#include "setup/setup_image.h"

namespace tw {

// Prints on standard output a heading naming `path` and, for every item,
// the lines that set it to its value in `image`, or a comment saying why no
// parameter can set that value.
void exportItems(Console& console, const SetupImage& image, const char* path);

// The same lines for only the items whose values differ between the two
// images, giving each its value in `other`: applied to the file `path`,
// they make its items equal to those of `otherPath`.  True when any differ.
bool diffItems(Console& console, const SetupImage& image, const char* path, const SetupImage& other,
               const char* otherPath);

}  // namespace tw
