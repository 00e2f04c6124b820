// Update runs of the built Windows tool on a setup file with attributes of
// its own: the new file takes them over, and a read-only file, which Windows
// lets no one write, is not replaced.
#include <gtest/gtest.h>
#include <windows.h>

#include "e2e_support.h"
#include "setup_builder.h"

namespace tw {
namespace {

constexpr DWORD kHiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

TEST(UpdateMode, HiddenSystemSetupFileKeepsItsAttributes) {
    TempDir dir;
    const std::string old = bytesOf(demoSetup());
    writeHostText(dir.file("SETUP.TW"), old);
    ASSERT_TRUE(SetFileAttributesA(dir.file("SETUP.TW").c_str(), kHiddenSystem));
    ToolOptions options;
    options.directory = dir.path();
    ToolRun run = runTwtune({"=RETRYDELAY:7"}, options);
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string now = readHostFile(dir.file("SETUP.TW"));
    ASSERT_EQ(now.size(), kSetupSize);
    EXPECT_EQ(now[1059], 7);
    EXPECT_EQ(GetFileAttributesA(dir.file("SETUP.TW").c_str()) & kHiddenSystem, kHiddenSystem);
    EXPECT_EQ(readHostFile(dir.file("SETUP.BAK")), old);
    EXPECT_EQ(entriesIn(dir.path()), 2);
}

TEST(UpdateMode, ReadOnlySetupFileIsRefusedWithTheReason) {
    TempDir dir;
    const std::string old = bytesOf(demoSetup());
    writeHostText(dir.file("SETUP.TW"), old);
    makeReadOnly(dir.file("SETUP.TW"));
    ToolOptions options;
    options.directory = dir.path();
    ToolRun run = runTwtune({"=RETRYDELAY:7"}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "Reading file SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 7\n"
              "Can't rename SETUP.TW to SETUP.BAK\a\n");
    ASSERT_EQ(run.err.rfind(kBanner + "twtune: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("SETUP.TW: "), std::string::npos) << run.err;
    EXPECT_EQ(readHostFile(dir.file("SETUP.TW")), old);
    EXPECT_EQ(entriesIn(dir.path()), 1);
}

}  // namespace
}  // namespace tw
