// Keys and screen.  On a terminal the mode is switched to raw only while a key is
// read or looked for, and put back on every way out, even a fatal signal.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

#include "platform/posix/host.h"
#include "platform/terminal_keys.h"

namespace tw {

namespace {

// How long the rest of an escape sequence may take to follow its ESC; a
// terminal sends a whole sequence at once, a person pressing ESC does not.
constexpr int kFollowMilliseconds = 50;

// Signals that would end the process with the terminal left in raw mode.
// Ctrl-C and Ctrl-\ do not raise them while raw (ISIG is off), but kill does.
constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2};

termios gSavedMode;
volatile std::sig_atomic_t gRawActive = 0;
struct sigaction gPreviousActions[std::size(kFatalSignals)];

void restoreModeAndDie(int signalNumber) {
    if (gRawActive != 0) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedMode);
    gRawActive = 0;
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void installRestoringHandlers() {
    struct sigaction action {};
    action.sa_handler = restoreModeAndDie;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
        sigaction(kFatalSignals[i], nullptr, &gPreviousActions[i]);
        // A signal the process ignores (nohup) stays ignored.
        if (gPreviousActions[i].sa_handler != SIG_IGN) {
            sigaction(kFatalSignals[i], &action, nullptr);
        }
    }
}

void restorePreviousHandlers() {
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
        sigaction(kFatalSignals[i], &gPreviousActions[i], nullptr);
    }
}

// Raw mode on the terminal of standard input for the lifetime of the object:
// no echo, no line editing, no signal keys (Ctrl-C is key 3 as under DOS), no
// flow control, and carriage return left as it is.
class RawMode {
  public:
    explicit RawMode(cc_t minimumBytes) {
        if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        gSavedMode = saved_;
        installRestoringHandlers();
        gRawActive = 1;
        termios raw = saved_;
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
        raw.c_cc[VMIN] = minimumBytes;
        raw.c_cc[VTIME] = 0;
        active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
        if (!active_) leave();
    }
    ~RawMode() {
        if (active_) leave();
    }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    bool active() const { return active_; }

  private:
    void leave() {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        gRawActive = 0;
        restorePreviousHandlers();
    }

    termios saved_{};
    bool active_ = false;
};

bool readByte(unsigned char& byte) {
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got == 1) return true;
        if (got < 0 && errno == EINTR) continue;
        return false;
    }
}

bool inputPending(int milliseconds) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, milliseconds) > 0 && (input.revents & POLLIN) != 0;
}

// Standard input, read unbuffered.
class StandardInputBytes final : public KeyBytes {
  public:
    bool next(unsigned char& byte) override { return readByte(byte); }
    bool following(unsigned char& byte) override {
        return inputPending(kFollowMilliseconds) && readByte(byte);
    }
};

}  // namespace

bool PosixTerminal::inputIsTerminal() {
    // Standard input stays the same for the whole run, and a listing asks for
    // every key and every check for type-ahead.
    if (inputIsTerminal_ < 0) inputIsTerminal_ = isatty(STDIN_FILENO);
    return inputIsTerminal_ != 0;
}

int PosixTerminal::readKey() {
    StandardInputBytes bytes;
    if (inputIsTerminal()) {
        RawMode raw(1);
        if (raw.active()) return readTerminalKey(bytes);
    }
    return readPipedKey(bytes);
}

bool PosixTerminal::keyWaiting() {
    if (!inputIsTerminal()) return false;
    RawMode raw(0);
    return raw.active() && inputPending(0);
}

int PosixTerminal::windowRows() {
    winsize size{};
    if (isatty(STDOUT_FILENO) == 0 || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_row;
}

bool PosixTerminal::outputIsTerminal() {
    return isatty(STDOUT_FILENO) != 0;
}

}  // namespace tw
