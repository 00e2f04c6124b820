#include "driver/lock_wait.h"

namespace tw {
namespace {

constexpr unsigned long kDefaultWaitSeconds = 60;
constexpr unsigned long kMaxWaitSeconds = 24UL * 60 * 60;

}  // namespace

unsigned long lockWaitSeconds(Platform& platform) {
    const char* text = platform.getEnv("TWTUNE_LOCK_WAIT");
    if (text == nullptr || *text == '\0') return kDefaultWaitSeconds;
    unsigned long seconds = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') return kDefaultWaitSeconds;
        seconds = seconds * 10 + static_cast<unsigned long>(*text - '0');
        if (seconds > kMaxWaitSeconds) seconds = kMaxWaitSeconds;
    }
    return seconds;
}

}  // namespace tw
