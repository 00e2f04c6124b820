#include "platform/posix_platform.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/posix_io.h"

namespace tw {

namespace {

constexpr int kDefaultRows = 24;

}  // namespace

PosixPlatform::PosixPlatform() {
    // Output to a pipe whose reader has gone (such as a pager that was quit)
    // then fails quietly instead of ending the process in the middle of a save.
    std::signal(SIGPIPE, SIG_IGN);
}

PosixPlatform::~PosixPlatform() {
    flushOutput();
}

void PosixPlatform::writeOut(std::string_view text) {
    if (text.size() > kOutputSize - outputUsed_) flushOutput();
    if (text.size() >= kOutputSize) {
        writeFully(STDOUT_FILENO, text.data(), text.size());
        return;
    }
    std::memcpy(output_ + outputUsed_, text.data(), text.size());
    outputUsed_ += text.size();
}

void PosixPlatform::writeErr(std::string_view text) {
    // Standard output goes first, so both keep their order on one terminal.
    flushOutput();
    writeFully(STDERR_FILENO, text.data(), text.size());
}

void PosixPlatform::flushOutput() {
    // Output that cannot be written (a closed pipe, a full disk) is dropped,
    // as DOS drops it.
    writeFully(STDOUT_FILENO, output_, outputUsed_);
    outputUsed_ = 0;
}

int PosixPlatform::screenRows() {
    if (isatty(STDOUT_FILENO) == 0) return kDefaultRows;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) return kDefaultRows;
    // A window of a single row still pages one row at a time.
    return size.ws_row > 1 ? size.ws_row - 1 : 1;
}

bool PosixPlatform::outputIsTerminal() {
    return isatty(STDOUT_FILENO) != 0;
}

const char* PosixPlatform::getEnv(const char* name) {
    return std::getenv(name);
}

}  // namespace tw
