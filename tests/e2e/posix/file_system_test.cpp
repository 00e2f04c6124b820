// Update runs of the built POSIX tool on what only a POSIX file system has:
// a drive prefix as a plain name, permission bits, inodes, symbolic links.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "e2e_support.h"
#include "setup_builder.h"
#include "typical_run.h"

namespace tw {
namespace {

// The usage text's example with TW=C:\TW: "C:" is a directory like any other.
TEST(UpdateMode, DrivePrefixInTwIsAPlainDirectory) {
    TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directories(dir.file("C:/TW")));
    expectTypicalRunThroughTw(dir.path(), dir.file("C:/TW"), "C:\\TW");
}

TEST(UpdateMode, SetupFileAloneRewritesTheSameBytes) {
    TempDir dir;
    const std::string old = bytesOf(demoSetup());
    writeHostText(dir.file("SETUP.TW"), old);
    ASSERT_EQ(chmod(dir.file("SETUP.TW").c_str(), 0600), 0);
    ToolOptions options;
    options.directory = dir.path();
    ToolRun run = runTwtune({"setup.tw"}, options);
    EXPECT_EQ(run.out,
              "Reading file SETUP.TW\nUpdating item(s)...\nOld setup saved in SETUP.BAK\n"
              "Writing file SETUP.TW\nDone...\n");
    EXPECT_EQ(readHostFile(dir.file("SETUP.TW")), old);
    EXPECT_EQ(readHostFile(dir.file("SETUP.BAK")), old);
    struct stat setup {
    }, backup{};
    ASSERT_EQ(stat(dir.file("SETUP.TW").c_str(), &setup), 0);
    ASSERT_EQ(stat(dir.file("SETUP.BAK").c_str(), &backup), 0);
    EXPECT_EQ(setup.st_mode & 07777, 0600u) << "a private setup file stays private";
    EXPECT_EQ(backup.st_mode & 07777, 0600u);
    EXPECT_NE(setup.st_ino, backup.st_ino);
}

TEST(UpdateMode, SymbolicLinkStaysALink) {
    TempDir dir;
    const std::string old = bytesOf(demoSetup());
    std::filesystem::create_directory(dir.file("real"));
    writeHostText(dir.file("real/setup.tw"), old);
    std::filesystem::create_symlink("real/setup.tw", dir.file("SETUP.TW"));
    ToolOptions options;
    options.directory = dir.path();
    ToolRun run = runTwtune({"=RETRYDELAY:7"}, options);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("SETUP.TW")));
    EXPECT_EQ(readHostFile(dir.file("real/setup.tw"))[1059], 7);
    EXPECT_EQ(readHostFile(dir.file("SETUP.BAK")), old);
    EXPECT_EQ(entriesIn(dir.file("real")), 1);
}

}  // namespace
}  // namespace tw
