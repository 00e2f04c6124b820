#include "platform/windows_platform.h"

#include <cstdlib>
#include <cstring>

#include "platform/windows_io.h"

namespace tw {

namespace {

constexpr int kDefaultRows = 24;

}  // namespace

WindowsPlatform::~WindowsPlatform() {
    flushOutput();
    // Windows would let the update locks go when the process ends anyway, but
    // only at its own pace; the next run need not wait for that.
    for (HeldLock& lock : locks_) {
        if (lock.mutex == nullptr) continue;
        ReleaseMutex(lock.mutex);
        CloseHandle(lock.mutex);
        lock.mutex = nullptr;
    }
}

void WindowsPlatform::writeOut(std::string_view text) {
    if (text.size() > kOutputSize - outputUsed_) flushOutput();
    if (text.size() >= kOutputSize) {
        writeFully(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), text.size());
        return;
    }
    std::memcpy(output_ + outputUsed_, text.data(), text.size());
    outputUsed_ += text.size();
}

void WindowsPlatform::writeErr(std::string_view text) {
    // Standard output goes first, so both keep their order on one console.
    flushOutput();
    writeFully(GetStdHandle(STD_ERROR_HANDLE), text.data(), text.size());
}

void WindowsPlatform::flushOutput() {
    // The bytes go out as they are, "\n" included, with no text-mode
    // translation.  Output that cannot be written is dropped, as DOS drops it.
    if (outputUsed_ != 0) writeFully(GetStdHandle(STD_OUTPUT_HANDLE), output_, outputUsed_);
    outputUsed_ = 0;
}

bool WindowsPlatform::holdsUpdateLock(const wchar_t* path) const {
    FileIdentity file;
    if (!identityOf(path, file)) return false;
    for (const HeldLock& lock : locks_) {
        if (lock.mutex != nullptr && lock.volume == file.volume && lock.index == file.index) {
            return true;
        }
    }
    return false;
}

int WindowsPlatform::screenRows() {
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &screen)) return kDefaultRows;
    const int rows = screen.srWindow.Bottom - screen.srWindow.Top + 1;
    if (rows <= 0) return kDefaultRows;
    // A window of a single row still pages one row at a time.
    return rows > 1 ? rows - 1 : 1;
}

bool WindowsPlatform::outputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

const char* WindowsPlatform::getEnv(const char* name) {
    return std::getenv(name);
}

}  // namespace tw
