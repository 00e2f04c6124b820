// How long an update run waits for another run's update lock.
#pragma once

#include "platform/platform.h"

namespace tw {

// 60 seconds, or as many seconds as the environment variable TWTUNE_LOCK_WAIT
// gives (tests set it short); at most a day.  A value that is not a plain
// number of seconds counts as unset.
unsigned long lockWaitSeconds(Platform& platform);

}  // namespace tw
