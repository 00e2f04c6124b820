// The console shows what the output means: UTF-8 paths and messages, item
// texts in code page 437; redirected output stays bytes (see
// windows_platform_test.cpp).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/windows/console_text.h"
#include "platform/windows/host.h"

namespace tw {
namespace {

// Checks the conversion of mixed UTF-8 and code page 437 bytes on its own, then end to end:
// standard output is pointed at a private screen buffer, written through the streams, and the
// buffer's characters are read back.
TEST(WindowsConsoleText, UnicodeWhereTheBytesAreUtf8AndCodePage437Elsewhere) {
    const struct {
        const char* what;
        std::string bytes;
        std::wstring shown;
    } cases[] = {
        {"ASCII and controls", "A\a\tz\n", L"A\a\tz\n"},
        {"a UTF-8 path", "C:\\\xE6\x97\xA5\xE6\x9C\xAC\\NOPE.TW", L"C:\\\u65E5\u672C\\NOPE.TW"},
        {"an item text", "CAF\x90 \xC4\xC4 \xE9", L"CAF\u00C9 \u2500\u2500 \u0398"},
        {"both on one line", "\xC3\xA9: \x82t\xE9", L"\u00E9: \u00E9t\u0398"},
        {"a character outside the BMP", "\xF0\x9F\x98\x80", L"\U0001F600"},
        {"cut short", "\xE6\x97", L"\u00B5\u00F9"},
        {"overlong", "\xC0\xAF", L"\u2514\u00BB"},
    };
    // Bytes that form no valid UTF-8 sequence are taken singly: E6 97 lacks its third byte, so it
    // shows as U+00B5 U+00F9.
    for (const auto& test : cases) EXPECT_EQ(consoleTextOf(test.bytes), test.shown) << test.what;
}

// Through a console of this process's own, where wine gives one.
TEST(WindowsConsoleText, AConsoleIsWrittenCharactersNotBytes) {
    if (GetConsoleWindow() == nullptr && !AllocConsole()) GTEST_SKIP() << "no console here";
    // Read access is needed as well, to get the characters back below.
    const HANDLE screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                    CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (screen == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console screen buffer here";
    const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, screen);
    WindowsStreams streams;
    const bool written = streams.writeOutput("C:\\\xE6\x97\xA5 CAF\x90\nnext\n").ok();
    // Restored before the checks, as a failed ASSERT returns at once and would leave the handle
    // redirected.
    SetStdHandle(STD_OUTPUT_HANDLE, saved);
    EXPECT_TRUE(written);
    wchar_t row[16] = {};
    DWORD got = 0;
    // Nine characters come from eleven bytes: E6 97 A5 is one character, and 90 alone is another.
    ASSERT_TRUE(ReadConsoleOutputCharacterW(screen, row, 9, COORD{0, 0}, &got));
    EXPECT_EQ(std::wstring(row, got), L"C:\\\u65E5 CAF\u00C9");
    // COORD is column, then row: the line feed must also have returned to column 0.
    ASSERT_TRUE(ReadConsoleOutputCharacterW(screen, row, 4, COORD{0, 1}, &got));
    EXPECT_EQ(std::wstring(row, got), L"next");
    CloseHandle(screen);
}

}  // namespace
}  // namespace tw
