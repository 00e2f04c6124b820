#include "platform/windows/console_text.h"

#include "platform/windows/io.h"

namespace tw {

namespace {

constexpr UINT kDosCodePage = 437;

// How many bytes the UTF-8 character that `lead` starts has; 0 for a byte
// that starts none.
std::size_t utf8Length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

std::wstring consoleTextOf(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            wide += static_cast<wchar_t>(byte);
            ++at;
            continue;
        }
        // A well-formed UTF-8 character: MB_ERR_INVALID_CHARS refuses
        // overlong forms, surrogates and a sequence cut short.
        const std::size_t length = utf8Length(byte);
        wchar_t decoded[2];
        const int got = length == 0 || at + length > text.size()
                            ? 0
                            : MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data() + at,
                                                  static_cast<int>(length), decoded, 2);
        if (got > 0) {
            wide.append(decoded, static_cast<std::size_t>(got));
            at += length;
            continue;
        }
        wchar_t dos = L'?';
        MultiByteToWideChar(kDosCodePage, 0, text.data() + at, 1, &dos, 1);
        wide += dos;
        ++at;
    }
    return wide;
}

}  // namespace tw
