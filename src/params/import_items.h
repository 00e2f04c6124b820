// An update run's values taken from a JSON object of item names and values,
// as --export --json writes it: texts stored exactly (their case kept, code
// page 437 characters mapped back to their bytes), numbers and flags as
// given, each flag set or cleared alone.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "params/apply_parameter.h"
#include "platform/roles/file_system.h"
#include "setup/setup_image.h"

namespace tw {

// The whole text of the file `name` ("-" for standard input); fails when it
// cannot be opened or read.
std::string readImportDocument(FileSystem& files, const char* name);

// Checks every member of the document first, then stores each value in the
// image and hands `tell` what it did.  A member that is not an item's name,
// a value of the wrong type, a number out of its field's range or a text
// longer than its field fails the run before anything is stored; `name`
// names the document in the messages.
void importItems(SetupImage& image, std::string_view document, const char* name,
                 const std::function<void(const ParameterOutcome&)>& tell);

}  // namespace tw
