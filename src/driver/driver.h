// The run of the tool from its first line of output to its exit status.
#pragma once

#include "platform/roles/console.h"
#include "platform/roles/environment.h"
#include "platform/roles/file_system.h"
#include "platform/roles/interruptions.h"
#include "platform/roles/terminal.h"
#include "platform/roles/update_lock.h"
#include "setup/setup_image.h"

namespace tw {

// The host's roles, as a run uses them.
struct Host {
    Console& console;
    Terminal& terminal;
    Environment& environment;
    FileSystem& files;
    UpdateLock& lock;
    Interruptions& interruptions;
    // The command line came in Unicode, every argument in UTF-8: parameters
    // are taken into code page 437 by the parameter source.
    bool unicodeArguments = false;
};

// The whole run: list mode without arguments, an option, or update mode.  Returns
// the exit status; a failure's message has been printed by then.  `image`
// holds the setup file from loading to saving; it must start out zero, as
// static storage does without a pass over its bytes.
int runTwtune(Host& host, SetupImage& image, int argc, const char* const* argv);

}  // namespace tw
