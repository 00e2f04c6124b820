// The backup that an update run keeps of the old setup file, run on the built
// tool of any host: what stands in its way is refused without loss, and what
// a killed run left there is replaced.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e_support.h"
#include "setup_builder.h"

namespace tw {
namespace {

TEST(UpdateMode, SavingProblemsAreRefusedWithoutLoss) {
    const std::string old = bytesOf(demoSetup());
    struct Case {
        const char* what;
        const char* setupName;
        std::string atBackup;  // "<dir>" a directory, else a read-only file's bytes, if any
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        // Not deleted even by root, who could.
        {"a read-only old backup",
         "SETUP.TW",
         "kept",
         {"=RETRYDELAY:1"},
         "Reading file SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 1\n"
         "Can't delete old backup file SETUP.BAK\a\n"},
        {"a directory named like the backup",
         "SETUP.TW",
         "<dir>",
         {"SETUP.TW"},
         "Reading file SETUP.TW\nUpdating item(s)...\nCan't delete old backup file SETUP.BAK\a\n"},
        {"a setup file whose backup path is itself",
         "setup.bak",
         "",
         {"setup.bak", "=RETRYDELAY:1"},
         "Reading file SETUP.BAK\nUpdating item(s)...\n*      RETRYDELAY: 1\n"
         "Can't keep a backup of SETUP.BAK in itself (SETUP.BAK)\a\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TempDir dir;
        writeHostText(dir.file(test.setupName), old);
        if (test.atBackup == "<dir>") {
            ASSERT_TRUE(std::filesystem::create_directory(dir.file("setup.bak")));
        } else if (!test.atBackup.empty()) {
            writeHostText(dir.file("SETUP.BAK"), test.atBackup);
            makeReadOnly(dir.file("SETUP.BAK"));
        }
        expectRefused(dir.path(), test.arguments, test.out);
    }
}

// A run killed between keeping the backup and replacing the setup file
// leaves the backup as a further name (a hard link) of the setup file.
TEST(UpdateMode, BackupLeftAsAFurtherNameIsReplaced) {
    TempDir dir;
    const std::string old = bytesOf(demoSetup());
    writeHostText(dir.file("SETUP.TW"), old);
    std::filesystem::create_hard_link(dir.file("SETUP.TW"), dir.file("SETUP.BAK"));
    ToolOptions options;
    options.directory = dir.path();
    ToolRun run = runTwtune({"=RETRYDELAY:1"}, options);
    EXPECT_EQ(run.err, kBanner);
    EXPECT_EQ(run.out,
              "Reading file SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 1\n"
              "Old setup saved in SETUP.BAK\nWriting file SETUP.TW\nDone...\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readHostFile(dir.file("SETUP.TW"))[1059], 1);
    EXPECT_EQ(readHostFile(dir.file("SETUP.BAK")), old);
    EXPECT_EQ(entriesIn(dir.path()), 2);
}

}  // namespace
}  // namespace tw
