// The run of the tool from its first line of output to its exit status.
#pragma once

#include "platform/platform.h"

namespace tw {

// Settles the setup path from the command line, the "TW" directory or the
// current directory, in upper case, and returns the index of the first
// argument that holds a parameter.
int settleSetupPath(Platform& platform, int argc, const char* const* argv, PathText& path);
// A setup path named by an argument: its first 79 characters, upper case.
void settleNamedPath(const char* argument, PathText& path);
// The index of the first argument after the setup file, if one is named.
int firstParameterIndex(int argc, const char* const* argv);
// Fails with the tool's message when nothing of that name exists.
void requireSetupFile(Platform& platform, const char* path);

// The whole run: list mode without arguments, an option, or update mode.  Returns
// the exit status; a failure's message has been printed by then.
int runTwtune(Platform& platform, int argc, const char* const* argv);

}  // namespace tw
