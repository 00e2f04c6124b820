// The setup as response-file text: lines of parameters that, applied with
// "@", give items the values they hold in an image.  The inverse of
// applying parameters.
#pragma once

#include "platform/roles/console.h"
#include "setup/setup_image.h"

namespace tw {

// Prints on standard output a heading naming `path` and, for every item,
// the lines that set it to its value in `image`, or a comment saying why no
// parameter can set that value; each item written as such a comment only is
// named on standard error, or with `strict` fails the run before anything
// is printed.  The password is never written, by design, and not named.
void exportItems(Console& console, const SetupImage& image, const char* path, bool strict = false);

// The same lines for only the items whose values differ between the two
// images, giving each its value in `other`: applied to the file `path`,
// they make its items equal to those of `otherPath`.  True when any differ.
bool diffItems(Console& console, const SetupImage& image, const char* path, const SetupImage& other,
               const char* otherPath, bool strict = false);

}  // namespace tw
