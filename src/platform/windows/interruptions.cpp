// Ctrl-C, Ctrl-Break and the closing of the console held by a console control
// handler: it notes the request and tells Windows that it was dealt with.  A
// closing console ends the process as soon as the handler returns, so there
// the handler waits (Windows allows it a few seconds) until the save is over.
#include <windows.h>

#include <atomic>

#include "platform/windows/host.h"

namespace tw {

namespace {

// The handler takes no context: what it shares with the run lives here, for
// the one run of the process.
struct Requests {
    std::atomic<bool> held{false};
    std::atomic<bool> came{false};
};

Requests& requests() {
    static Requests shared;
    return shared;
}

BOOL WINAPI holdRequest(DWORD event) {
    Requests& shared = requests();
    shared.came = true;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        for (int waited = 0; shared.held && waited < 400; ++waited) Sleep(10);
    }
    return TRUE;
}

}  // namespace

void WindowsInterruptions::hold() {
    requests().held = true;
    SetConsoleCtrlHandler(holdRequest, TRUE);
}

void WindowsInterruptions::letThrough() {
    Requests& shared = requests();
    if (!shared.held) return;
    shared.held = false;
    SetConsoleCtrlHandler(holdRequest, FALSE);
    // The status of a console process that Ctrl-C ended.
    if (shared.came) ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace tw
