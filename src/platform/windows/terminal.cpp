// The console: standard streams, key presses and the window's rows.  Output
// to a console is written as characters, output elsewhere as bytes.  On a
// console keys are read as input events, with Ctrl-C processing switched off
// only while a key is read, so that Ctrl-C is the key 3 as under DOS; any
// other standard input gives one byte per key.
#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/terminal_keys.h"
#include "platform/windows/console_text.h"
#include "platform/windows/host.h"
#include "platform/windows/io.h"

namespace tw {

namespace {

// The console whose mode is changed, and the mode to give back to it should
// the process be ended (Ctrl-Break, closing the window) while it is changed.
HANDLE gChangedConsole = nullptr;
DWORD gSavedMode = 0;

BOOL WINAPI restoreModeOnExit(DWORD /*event*/) {
    if (gChangedConsole != nullptr) SetConsoleMode(gChangedConsole, gSavedMode);
    return FALSE;  // the default handler ends the process as before
}

// Keys that change others rather than give a key of their own.
constexpr WORD kModifierKeys[] = {VK_SHIFT,    VK_CONTROL,  VK_MENU,    VK_LSHIFT, VK_RSHIFT,
                                  VK_LCONTROL, VK_RCONTROL, VK_LMENU,   VK_RMENU,  VK_LWIN,
                                  VK_RWIN,     VK_CAPITAL,  VK_NUMLOCK, VK_SCROLL};

bool isKeyPress(const INPUT_RECORD& record) {
    return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
           std::ranges::find(kModifierKeys, record.Event.KeyEvent.wVirtualKeyCode) ==
               std::end(kModifierKeys);
}

// Reads with Ctrl-C as an ordinary key: processed input is switched off
// meanwhile.
int readConsoleKey(HANDLE input, DWORD mode) {
    gChangedConsole = input;
    gSavedMode = mode;
    SetConsoleCtrlHandler(restoreModeOnExit, TRUE);
    SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
    int key = kOtherKey;
    INPUT_RECORD record;
    DWORD got = 0;
    while (ReadConsoleInputA(input, &record, 1, &got) && got != 0) {
        if (!isKeyPress(record)) continue;
        // Enter is kEnterKey, a key with a character gives that character,
        // and a key without one (an arrow, a function key) gives 0.
        const KEY_EVENT_RECORD& pressed = record.Event.KeyEvent;
        key = pressed.wVirtualKeyCode == VK_RETURN
                  ? kEnterKey
                  : static_cast<unsigned char>(pressed.uChar.AsciiChar);
        break;
    }
    SetConsoleMode(input, mode);
    gChangedConsole = nullptr;
    SetConsoleCtrlHandler(restoreModeOnExit, FALSE);
    return key;
}

// Input that is not a console is read one byte per call and unbuffered, so
// whatever follows stays for the next reader.  A line feed that follows a
// carriage return belongs to it, as DOS's text mode read CR LF as one line
// end: `afterReturn` says that the last key read was a carriage return.
int readPipedKey(HANDLE input, bool& afterReturn) {
    unsigned char byte = 0;
    DWORD got = 0;
    do {
        if (!ReadFile(input, &byte, 1, &got, nullptr) || got != 1) {
            afterReturn = false;
            return kOtherKey;
        }
    } while (byte == '\n' && std::exchange(afterReturn, false));
    afterReturn = byte == '\r';
    if (byte == '\r' || byte == '\n') return kEnterKey;
    return byte;
}

// Writes `text` to a console as characters (see consoleTextOf), each "\n"
// as "\r\n".
Status writeConsoleText(HANDLE console, std::string_view text) {
    std::wstring characters;
    for (const wchar_t c : consoleTextOf(text)) {
        if (c == L'\n') characters += L'\r';
        characters += c;
    }
    const wchar_t* rest = characters.data();
    std::size_t left = characters.size();
    while (left > 0) {
        DWORD put = 0;
        if (!WriteConsoleW(console, rest, chunkOf(left), &put, nullptr)) return lastFailure();
        if (put == 0) return windowsFailure(ERROR_WRITE_FAULT);
        rest += put;
        left -= put;
    }
    return Status{};
}

// Writes `text` with each "\n" as "\r\n", as DOS wrote text: as bytes where
// the stream is redirected, so that a file or a pipe gets them unchanged, and
// as the characters they stand for where it is a console.
Status writeText(DWORD stream, std::string_view text) {
    const HANDLE handle = GetStdHandle(stream);
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) return writeConsoleText(handle, text);
    const auto writeSome = [handle](const char* bytes, std::size_t count) {
        DWORD put = 0;
        if (!WriteFile(handle, bytes, chunkOf(count), &put, nullptr)) {
            return IoResult{false, 0, lastFailure()};
        }
        return IoResult{true, put, {}};
    };
    char lines[4096];
    std::size_t used = 0;
    for (const char c : text) {
        if (used + 2 > sizeof lines) {
            const Status written = writeAll(lines, std::exchange(used, 0), writeSome);
            if (!written) return written;
        }
        if (c == '\n') lines[used++] = '\r';
        lines[used++] = c;
    }
    return writeAll(lines, used, writeSome);
}

}  // namespace

Status WindowsStreams::writeOutput(std::string_view text) {
    return writeText(STD_OUTPUT_HANDLE, text);
}

Status WindowsStreams::writeError(std::string_view text) {
    return writeText(STD_ERROR_HANDLE, text);
}

int WindowsTerminal::readKey() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode)) return readConsoleKey(input, mode);
    return readPipedKey(input, afterReturn_);
}

bool WindowsTerminal::keyWaiting() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(input, &mode)) return false;
    // Events that are no key press (mouse, focus, a key let go, Shift alone)
    // are dropped until a key press or nothing is left.
    for (;;) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!PeekConsoleInputA(input, &record, 1, &got) || got == 0) return false;
        if (isKeyPress(record)) return true;
        if (!ReadConsoleInputA(input, &record, 1, &got) || got == 0) return false;
    }
}

int WindowsTerminal::windowRows() {
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &screen)) return 0;
    return screen.srWindow.Bottom - screen.srWindow.Top + 1;
}

bool WindowsTerminal::outputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace tw
