// The command line and the environment as Windows keeps them, in Unicode.
#include <cstring>
#include <vector>

#include "platform/windows/host.h"
#include "platform/windows/io.h"

namespace tw {

namespace {

constexpr UINT kDosCodePage = 437;

// Code page 437 takes a character that it has no form for as "?", not as a
// look-alike, as DOS did.
std::string narrowed(const wchar_t* wide, UINT codePage) {
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int size = WideCharToMultiByte(codePage, flags, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
    WideCharToMultiByte(codePage, flags, wide, -1, text.data(), size, nullptr, nullptr);
    text.resize(std::strlen(text.c_str()));
    return text;
}

}  // namespace

void WindowsHost::takeArguments(int& argc, char**& argv,
                                bool (*namesFile)(const char* const*, int)) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return;
    // The options and prefixes that tell file names are ASCII, the same in
    // UTF-8 as in code page 437: which ones they are is told from UTF-8.
    std::vector<std::string> texts;
    std::vector<const char*> list;
    for (int index = 0; index < count; ++index) texts.push_back(narrowed(wide[index], CP_UTF8));
    for (const std::string& text : texts) list.push_back(text.c_str());
    for (int index = 0; index < count; ++index) {
        arguments_.push_back(namesFile(list.data(), index) ? texts[static_cast<std::size_t>(index)]
                                                           : narrowed(wide[index], kDosCodePage));
    }
    LocalFree(wide);
    for (std::string& argument : arguments_) argumentList_.push_back(argument.data());
    argumentList_.push_back(nullptr);
    argc = count;
    argv = argumentList_.data();
}

const char* WindowsEnvironment::getEnv(const char* name) {
    WidePath wideName;
    if (!widen(name, wideName)) return nullptr;
    const DWORD size = GetEnvironmentVariableW(wideName, nullptr, 0);
    if (size == 0) return nullptr;
    std::wstring wide(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName, wide.data(), size);
    if (length >= size) return nullptr;
    value_ = narrowed(wide.c_str(), CP_UTF8);
    return value_.c_str();
}

}  // namespace tw
