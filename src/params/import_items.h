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

// Checks the whole document first, then stores each value in the image and
// hands `tell` what it did.  Anything that is not JSON (RFC 8259), input
// after the document, a key given twice in any case, a member that is not
// an item's name, a value of the wrong type, a number out of its field's
// range or a text longer than its room fails the run before anything is
// stored; `name` names the document in the messages.  The password's mask,
// as a document exported without --with-secrets holds it, leaves the
// password as it is, with a warning, or with `strict` fails.
void importItems(SetupImage& image, std::string_view document, const char* name, bool strict,
                 const std::function<void(const ParameterOutcome&)>& tell);

}  // namespace tw
