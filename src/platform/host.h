// The roles of the host the tool is built for, so that main names no host.
// Each host's bundle holds one object for each role: `streams`
// (StandardStreams), `terminal` (Terminal), `environment` (Environment),
// `files` (FileSystem) and `lock` (UpdateLock).
#pragma once

#ifdef _WIN32
#include "platform/windows/host.h"
namespace tw {
using HostServices = WindowsHost;
}
#else
#include "platform/posix/host.h"
namespace tw {
using HostServices = PosixHost;
}
#endif
