// The roles of the host the tool is built for, so that main names no host.
// Each host's bundle holds one object for each role: `streams`
// (StandardStreams), `terminal` (Terminal), `files` (FileSystem) and `lock`
// (UpdateLock).
#pragma once

#ifdef _WIN32
#include "platform/windows_host.h"
#else
#include "platform/posix_host.h"
#endif

namespace tw {

#ifdef _WIN32
using HostServices = WindowsHost;
#else
using HostServices = PosixHost;
#endif

}  // namespace tw
