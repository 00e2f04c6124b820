// The run of the tool from its first line of output to its exit status.
#pragma once

#include "setup/setup_image.h"
#include "shared/console.h"
#include "shared/environment.h"
#include "shared/file_system.h"
#include "shared/terminal.h"
#include "shared/update_lock.h"

namespace tw {

// The host's roles, as a run uses them.
struct Host {
    Console& console;
    Terminal& terminal;
    Environment& environment;
    FileSystem& files;
    UpdateLock& lock;
};

// Settles the setup path from the command line, the "TW" directory or the
// current directory, in upper case, and returns the index of the first
// argument that holds a parameter.
int settleSetupPath(FileSystem& files, Environment& environment, int argc, const char* const* argv,
                    PathText& path);
// A setup path named by an argument: its first 79 characters, upper case.
// Both fail where several files differ from the name only in case and none
// is spelled as typed.
void settleNamedPath(FileSystem& files, const char* argument, PathText& path);
// The index of the first argument after the setup file, if one is named.
int firstParameterIndex(int argc, const char* const* argv);
// Finds the host's name of the setup file at `path`; fails with the tool's
// message when nothing of that name exists.
void requireSetupFile(FileSystem& files, const char* path, HostPath& host);

// The whole run: list mode without arguments, an option, or update mode.  Returns
// the exit status; a failure's message has been printed by then.  `image`
// holds the setup file from loading to saving; it must start out zero, as
// static storage does without a pass over its bytes.
int runTwtune(Host& host, SetupImage& image, int argc, const char* const* argv);

}  // namespace tw
