// The platform of the host the tool is built for, so that main names no host.
#pragma once

#ifdef _WIN32
#include "platform/windows_platform.h"
#else
#include "platform/posix_platform.h"
#endif

namespace tw {

#ifdef _WIN32
using HostPlatform = WindowsPlatform;
#else
using HostPlatform = PosixPlatform;
#endif

}  // namespace tw
