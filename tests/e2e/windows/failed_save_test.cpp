// Saves of the built Windows tool that fail at writing the new setup file:
// the old file and its backup stay, and nothing is left behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#include "e2e_support.h"
#include "setup_builder.h"

namespace tw {
namespace {

// An update of SETUP.TW in `directory`.
ToolRun runUpdate(const std::string& directory) {
    ToolOptions options;
    options.directory = directory;
    return runTwtune({"=RETRYDELAY:1"}, options);
}

// The update's write failed: SETUP.TW still holds `old`, SETUP.BAK too.
void expectWriteFailedKeepingTheOldFile(const ToolRun& run, const std::string& directory,
                                        const std::string& old) {
    EXPECT_EQ(run.err, kBanner);
    EXPECT_EQ(run.out,
              "Reading file SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 1\n"
              "Old setup saved in SETUP.BAK\nWriting file SETUP.TW\n"
              "Can't write: SETUP.TW\a\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readHostFile(directory + "/SETUP.TW"), old);
    EXPECT_EQ(readHostFile(directory + "/SETUP.BAK"), old);
    EXPECT_EQ(entriesIn(directory), 2) << "the replacement was left behind";
}

// A program that has the setup file open (the mailer reading it) keeps the
// new file from taking its place.
TEST(UpdateMode, SaveFailsWhileAnotherProgramHasTheSetupFileOpen) {
    TempDir dir;
    const std::string old = bytesOf(demoSetup());
    writeHostText(dir.file("SETUP.TW"), old);
    const HANDLE held =
        CreateFileA(dir.file("SETUP.TW").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ToolRun run = runUpdate(dir.path());
    CloseHandle(held);
    expectWriteFailedKeepingTheOldFile(run, dir.path(), old);
}

// Run by full_disk.sh, with TWTUNE_FULL_DISK naming an empty directory on a
// file system that the setup file fills: the new file cannot be written.
TEST(FullDisk, SaveFailsAndKeepsTheOldFile) {
    const char* disk = std::getenv("TWTUNE_FULL_DISK");
    if (disk == nullptr) GTEST_SKIP() << "runs through full_disk.sh";
    const std::string old = bytesOf(demoSetup());
    writeHostText(std::string(disk) + "/SETUP.TW", old);
    expectWriteFailedKeepingTheOldFile(runUpdate(disk), disk, old);
}

}  // namespace
}  // namespace tw
