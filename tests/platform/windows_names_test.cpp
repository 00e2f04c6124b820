// How the Windows host resolves the end of a name and when it drops the
// "\\?\" prefix: the backup and the directory held follow from it.
#include <gtest/gtest.h>

#include "platform/windows/names.h"

namespace tw {
namespace {

TEST(WindowsNames, TheEndOfAPathIsResolvedAsWindowsOpensIt) {
    const struct {
        const char* path;
        const char* resolved;
    } cases[] = {
        {"SETUP.TW", "SETUP.TW"},
        {"SETUP.TW.", "SETUP.TW"},
        {"SETUP.TW . .", "SETUP.TW"},
        {"SETUP.TW\\.", "SETUP.TW"},
        {"C:\\TW\\SETUP.TW.\\.\\.", "C:\\TW\\SETUP.TW"},
        {"DIR/SETUP.TW/.", "DIR/SETUP.TW"},
        // The current directory and roots stay as written.
        {".", "."},
        {"C:.", "C:."},
        {"C:\\.", "C:\\"},
        {"\\.", "\\"},
        {"DIR\\", "DIR\\"},
        {"...", "..."},
        // Taken as written after the prefix; resolved after "\\.\".
        {"\\\\?\\C:\\TW\\SETUP.TW.", "\\\\?\\C:\\TW\\SETUP.TW."},
        {"\\\\.\\C:\\TW\\SETUP.TW.", "\\\\.\\C:\\TW\\SETUP.TW"},
    };
    for (const auto& test : cases) {
        const std::string_view path = test.path;
        EXPECT_EQ(path.substr(0, resolvedLength(path)), test.resolved) << test.path;
    }
}

TEST(WindowsNames, ThePrefixIsDroppedWhereThePlainPathLeadsToTheSameFile) {
    const struct {
        const wchar_t* path;
        const wchar_t* shown;
    } cases[] = {
        {L"\\\\?\\C:\\TW\\SETUP.TW", L"C:\\TW\\SETUP.TW"},
        {L"\\\\?\\UNC\\SERVER\\SHARE\\SETUP.TW", L"\\\\SERVER\\SHARE\\SETUP.TW"},
        {L"C:\\TW\\SETUP.TW", L"C:\\TW\\SETUP.TW"},
        // Windows would open another name without the prefix.
        {L"\\\\?\\C:\\TW\\SETUP.TW.", L"\\\\?\\C:\\TW\\SETUP.TW."},
        {L"\\\\?\\C:\\TW\\NUL", L"\\\\?\\C:\\TW\\NUL"},
        {L"\\\\?\\C:\\TW\\..\\SETUP.TW", L"\\\\?\\C:\\TW\\..\\SETUP.TW"},
        // A volume without a drive letter is reached only with it.
        {L"\\\\?\\Volume{0}\\SETUP.TW", L"\\\\?\\Volume{0}\\SETUP.TW"},
    };
    for (const auto& test : cases) EXPECT_EQ(plainFormOf(test.path), test.shown);
    const std::wstring deep = L"C:\\" + std::wstring(300, L'D') + L"\\SETUP.TW";
    EXPECT_EQ(plainFormOf(L"\\\\?\\" + deep), L"\\\\?\\" + deep) << "too long without it";
}

}  // namespace
}  // namespace tw
