// Update runs of the built Windows tool on a setup file with attributes of
// its own: the new file takes them over.
#include <gtest/gtest.h>
#include <windows.h>

#include "e2e_support.h"
#include "setup_builder.h"

namespace tw {
namespace {

constexpr DWORD kHiddenReadOnly = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;

TEST(UpdateMode, HiddenReadOnlySetupFileKeepsItsAttributes) {
    TempDir dir;
    const std::string old = bytesOf(demoSetup());
    writeHostText(dir.file("SETUP.TW"), old);
    ASSERT_TRUE(SetFileAttributesA(dir.file("SETUP.TW").c_str(), kHiddenReadOnly));
    ToolOptions options;
    options.directory = dir.path();
    ToolRun run = runTwtune({"=RETRYDELAY:7"}, options);
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string now = readHostFile(dir.file("SETUP.TW"));
    ASSERT_EQ(now.size(), kSetupSize);
    EXPECT_EQ(now[1059], 7);
    EXPECT_EQ(GetFileAttributesA(dir.file("SETUP.TW").c_str()) & kHiddenReadOnly, kHiddenReadOnly);
    EXPECT_EQ(readHostFile(dir.file("SETUP.BAK")), old);
    EXPECT_EQ(entriesIn(dir.path()), 2);
}

}  // namespace
}  // namespace tw
