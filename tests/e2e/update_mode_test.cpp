// Update runs of the built tool: output, exit status and resulting files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "e2e_support.h"
#include "items/item_table.h"
#include "setup_builder.h"

namespace tw {
namespace {

TEST(UpdateMode, TypicalRunThroughTw) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("C:/TW"));
    const SetupImage old = demoSetup();
    writeHostText(dir.file("C:/TW/SETUP.TW"), bytesOf(old));
    writeHostText(dir.file("C:/TW/SETUP.BAK"), "an older backup");
    ToolOptions options;
    options.directory = dir.path();
    options.environment = {{"TW", "C:\\TW"}};
    ToolRun run = runTwtune({"=LogFile:c:\\tw.log", "+Limited_Answer", "=RetryDelay:10"}, options);
    EXPECT_EQ(run.err, kBanner);
    EXPECT_EQ(run.out,
              "Reading file C:\\TW\\SETUP.TW\n"
              "Updating item(s)...\n"
              "*         LOGFILE: C:\\TW.LOG\n"
              "*  LIMITED_ANSWER: On\n"
              "*      RETRYDELAY: 10\n"
              "Old setup saved in C:\\TW\\SETUP.BAK\n"
              "Writing file C:\\TW\\SETUP.TW\n"
              "Done...\n");
    EXPECT_EQ(run.status, 0);
    SetupImage expected = old;
    std::memset(expected.bytes + 11, 0, 70);
    std::memcpy(expected.bytes + 11, "C:\\TW.LOG", 9);
    expected.bytes[457] |= 0x40;
    expected.bytes[1059] = 10;
    sealSetup(expected);
    EXPECT_EQ(readHostFile(dir.file("C:/TW/SETUP.TW")), bytesOf(expected));
    EXPECT_EQ(readHostFile(dir.file("C:/TW/SETUP.BAK")), bytesOf(old));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("C:/TW")), {}), 2);
}

TEST(UpdateMode, ResponseFilesAndNamesInAnyCase) {
    TempDir dir;
    const SetupImage old = SetupBuilder().patternUnnamedBytes().sealed();
    writeHostText(dir.file("setup.tw"), bytesOf(old));
    writeHostText(dir.file("params.rsp"),
                  "; switch on two flags\r\n+clock\r\n\r\n  =Init1:ATZ\r\n\x1A=RETRYDELAY:9\r\n");
    ToolOptions options;
    options.directory = dir.path();
    ToolRun run = runTwtune({"Setup.Tw", "@Params.Rsp", "+MAILONLY"}, options);
    EXPECT_EQ(run.out,
              "Reading file SETUP.TW\nUpdating item(s)...\n"
              "Reading response file PARAMS.RSP\n"
              "*           CLOCK: On\n"
              "*           INIT1: ATZ\n"
              "Closing response file\n"
              "*        MAILONLY: On\n"
              "Old setup saved in SETUP.BAK\nWriting file SETUP.TW\nDone...\n");
    EXPECT_EQ(run.status, 0);
    SetupImage expected = old;
    expected.bytes[457] |= 0x08 | 0x20;
    std::memcpy(expected.bytes + 769, "ATZ", 3);
    sealSetup(expected);
    EXPECT_EQ(readHostFile(dir.file("setup.tw")), bytesOf(expected));
    EXPECT_EQ(readHostFile(dir.file("SETUP.BAK")), bytesOf(old));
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

TEST(UpdateMode, FailuresBeforeSavingChangeNothing) {
    const std::string old = bytesOf(demoSetup());
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string out;  // after "Reading file SETUP.TW\nUpdating item(s)...\n"
    } cases[] = {
        {"invalid",
         {"=RETRYDELAY:1", "*logfile"},
         "*      RETRYDELAY: 1\nInvalid parameter: *LOGFILE\a\n"},
        {"unknown", {"=foo:1"}, "Unknown item specified: =FOO\a\n"},
        {"lone prefix", {"="}, "Unknown item specified: =\a\n"},
        {"empty parameter", {"SETUP.TW", ""}, "Invalid parameter: \a\n"},
        {"no response file", {"@missing"}, "Can't open response file MISSING\a\n"},
        {"empty response name", {"@"}, "Can't open response file \a\n"},
        {"nested",
         {"@nest.rsp"},
         "Reading response file NEST.RSP\nNesting response files are not allowed\a\n"},
        {"response directory", {"@sub"}, "Can't open response file SUB\a\n"},
        {"long argument",
         {"=" + std::string(10000, 'x')},
         "Unknown item specified: =" + std::string(79, 'X') + "\a\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TempDir dir;
        writeHostText(dir.file("SETUP.TW"), old);
        writeHostText(dir.file("nest.rsp"), "@other\n");
        std::filesystem::create_directory(dir.file("sub"));
        ToolOptions options;
        options.directory = dir.path();
        ToolRun run = runTwtune(test.arguments, options);
        EXPECT_EQ(run.out, "Reading file SETUP.TW\nUpdating item(s)...\n" + test.out);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(readHostFile(dir.file("SETUP.TW")), old);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3)
            << "something was left";
    }
}

TEST(UpdateMode, SavingProblemsAreRefusedWithoutLoss) {
    const std::string old = bytesOf(demoSetup());
    // A read-only old backup is not deleted, even by root.
    {
        TempDir dir;
        writeHostText(dir.file("SETUP.TW"), old);
        writeHostText(dir.file("SETUP.BAK"), "kept");
        ASSERT_EQ(chmod(dir.file("SETUP.BAK").c_str(), 0444), 0);
        ToolOptions options;
        options.directory = dir.path();
        ToolRun run = runTwtune({"=RETRYDELAY:1"}, options);
        EXPECT_EQ(run.out,
                  "Reading file SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 1\n"
                  "Can't delete old backup file SETUP.BAK\a\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(readHostFile(dir.file("SETUP.TW")), old);
        EXPECT_EQ(readHostFile(dir.file("SETUP.BAK")), "kept");
    }
    // A directory named like the backup cannot be deleted.
    {
        TempDir dir;
        writeHostText(dir.file("SETUP.TW"), old);
        std::filesystem::create_directory(dir.file("setup.bak"));
        ToolOptions options;
        options.directory = dir.path();
        ToolRun run = runTwtune({"SETUP.TW"}, options);
        EXPECT_EQ(run.out,
                  "Reading file SETUP.TW\nUpdating item(s)...\nCan't delete old backup file "
                  "SETUP.BAK\a\n");
        EXPECT_EQ(readHostFile(dir.file("SETUP.TW")), old);
    }
    // A setup file whose backup path is itself.
    {
        TempDir dir;
        writeHostText(dir.file("setup.bak"), old);
        ToolOptions options;
        options.directory = dir.path();
        ToolRun run = runTwtune({"setup.bak", "=RETRYDELAY:1"}, options);
        EXPECT_EQ(run.out,
                  "Reading file SETUP.BAK\nUpdating item(s)...\n*      RETRYDELAY: 1\n"
                  "Can't keep a backup of SETUP.BAK in itself (SETUP.BAK)\a\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(readHostFile(dir.file("setup.bak")), old);
    }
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
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("real")), {}), 1);
}

TEST(UpdateMode, ConcurrentRunsLoseNoUpdate) {
    TempDir dir;
    writeHostText(dir.file("SETUP.TW"), bytesOf(SetupBuilder().sealed()));
    // Twenty runs at once, each switching on a different flag of the shared
    // 32-bit field: a lost update would lose a bit.
    std::vector<pid_t> children;
    for (int index = 0; index < 20; ++index) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            if (chdir(dir.path().c_str()) != 0) _exit(99);
            std::string parameter = std::string("+") + kItemTable[17 + index].name;
            execl(TWTUNE_BINARY, TWTUNE_BINARY, parameter.c_str(), static_cast<char*>(nullptr));
            _exit(98);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string bytes = readHostFile(dir.file("SETUP.TW"));
    ASSERT_EQ(bytes.size(), kSetupSize);
    SetupImage image;
    std::memcpy(image.bytes, bytes.data(), kSetupSize);
    EXPECT_EQ(readLe32(image.bytes + 456), 0x000FFFFFu);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

}  // namespace
}  // namespace tw
