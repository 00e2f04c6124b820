// Where the setup file is: from the command line, the "TW" directory or the
// current directory, settled once, in upper case, and then held (see
// setup/held_setup.h).  Update runs and the options that read a setup file
// both find it here.
#pragma once

#include "platform/roles/environment.h"
#include "platform/roles/file_system.h"
#include "setup/held_setup.h"

namespace tw {

// The index of the first argument after the setup file, if one is named.
int firstParameterIndex(int argc, const char* const* argv);

// Where the setup path came from: the first argument, the "TW" directory or
// the current directory; or a file named otherwise (the file of --diff).
enum class SetupOrigin { Argument, TwDirectory, CurrentDirectory, Other };

SetupOrigin setupOrigin(Environment& environment, int argc, const char* const* argv);

// Settles the setup path from the command line, the "TW" directory or the
// current directory, in upper case, and returns the index of the first
// argument that holds a parameter.
int settleSetupPath(FileSystem& files, Environment& environment, int argc, const char* const* argv,
                    PathText& path);
// A setup path named by an argument, whole, in upper case.  Both fail where
// several files differ from the name only in case and none is spelled as
// typed, and where the name is longer than any the host can name.
void settleNamedPath(FileSystem& files, const char* argument, PathText& path);

// Holds the setup file at the settled path `path`; fails with the tool's
// message when nothing of that name exists, followed on standard error by
// where it looked and how to name the file, as `origin` tells.
void requireSetupFile(FileSystem& files, const char* path, HeldSetup& held,
                      SetupOrigin origin = SetupOrigin::Other);

}  // namespace tw
