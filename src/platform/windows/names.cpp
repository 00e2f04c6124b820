#include "platform/windows/names.h"

#include <windows.h>

namespace tw {

namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

std::size_t nameStart(std::string_view path) {
    const std::size_t separator = path.find_last_of("\\/");
    if (separator != std::string_view::npos) return separator + 1;
    return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

std::size_t resolvedLength(std::string_view path) {
    if (path.starts_with("\\\\?\\")) return path.size();
    std::size_t end = path.size();
    for (;;) {
        const std::string_view text = path.substr(0, end);
        const std::size_t start = nameStart(text);
        const std::string_view name = text.substr(start);
        // A directory written with its separator ("DIR\", "C:") is as it is.
        if (name.empty()) return end;
        if (name != ".") {
            const std::size_t kept = name.find_last_not_of(". ");
            return kept == std::string_view::npos ? end : start + kept + 1;
        }
        // "." alone, or after a drive: the current directory, as written.
        if (start == 0 || !isSeparator(text[start - 1])) return end;
        // "\." after a root ("\.", "C:\.") leaves the root with its separator.
        const std::size_t separator = start - 1;
        if (separator == 0 || text[separator - 1] == ':' || isSeparator(text[separator - 1])) {
            return start;
        }
        end = separator;
    }
}

std::wstring dosFormOf(std::wstring_view path) {
    if (path.starts_with(kLongUncPrefix)) {
        return L"\\\\" + std::wstring(path.substr(kLongUncPrefix.size()));
    }
    if (!path.starts_with(kLongPrefix)) return std::wstring(path);
    const std::wstring_view rest = path.substr(kLongPrefix.size());
    return rest.size() >= 2 && rest[1] == L':' ? std::wstring(rest) : std::wstring();
}

std::wstring plainFormOf(std::wstring_view path) {
    const std::wstring plain = dosFormOf(path);
    if (plain.empty() || plain.size() >= MAX_PATH || plain == path) return std::wstring(path);
    // Windows resolves a plain path before it looks it up: where that gives
    // another name (a name ending in a dot, "." or ".." components, forward
    // slashes, a device name), only the prefixed one leads to the file.
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(plain.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH || std::wstring_view(full, length) != plain) {
        return std::wstring(path);
    }
    return plain;
}

}  // namespace tw
