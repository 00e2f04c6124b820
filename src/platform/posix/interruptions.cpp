// SIGINT, SIGTERM and SIGHUP blocked while held: one that arrives stays
// pending, and unblocking it delivers it, with the action it had all along
// (as a rule the end of the process, with the signal's own status).
#include <signal.h>

#include "platform/posix/host.h"

namespace tw {

namespace {

sigset_t stopRequests() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void PosixInterruptions::hold() {
    if (held_) return;
    const sigset_t set = stopRequests();
    held_ = sigprocmask(SIG_BLOCK, &set, &before_) == 0;
}

void PosixInterruptions::letThrough() {
    if (!held_) return;
    held_ = false;
    sigprocmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace tw
