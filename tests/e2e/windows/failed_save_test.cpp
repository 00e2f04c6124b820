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

// The update failed with `failure` after its echo, and said why on standard
// error: SETUP.TW still holds `old`, and no backup is left of the failed run.
void expectFailedKeepingTheOldFile(const ToolRun& run, const std::string& directory,
                                   const std::string& old, const std::string& failure) {
    EXPECT_EQ(run.err.rfind(kBanner + "twtune: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n', kBanner.size()), run.err.size() - 1) << "one line of reason";
    EXPECT_EQ(run.out,
              "Reading file SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 1\n" + failure);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readHostFile(directory + "/SETUP.TW"), old);
    EXPECT_EQ(directoryContents(directory), (std::map<std::string, std::string>{{"SETUP.TW", old}}))
        << "a backup or a replacement was left behind";
}

// A program that has the setup file open (the mailer reading it) keeps the
// new file from taking its place: Windows does not replace a file that is
// open without leave to delete it.  The backup, a copy, is put back.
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
    expectFailedKeepingTheOldFile(run, dir.path(), old,
                                  "Old setup saved in SETUP.BAK\nWriting file SETUP.TW\n"
                                  "Can't write: SETUP.TW\a\n");
}

// Run by full_disk.sh, with TWTUNE_FULL_DISK naming an empty directory on a
// file system that the setup file fills: the backup, a copy, cannot be
// written.
TEST(FullDisk, SaveFailsAndKeepsTheOldFile) {
    const char* disk = std::getenv("TWTUNE_FULL_DISK");
    if (disk == nullptr) GTEST_SKIP() << "runs through full_disk.sh";
    const std::string old = bytesOf(demoSetup());
    writeHostText(std::string(disk) + "/SETUP.TW", old);
    expectFailedKeepingTheOldFile(runUpdate(disk), disk, old,
                                  "Can't rename SETUP.TW to SETUP.BAK\a\n");
}

}  // namespace
}  // namespace tw
