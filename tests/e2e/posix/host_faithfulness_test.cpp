// Update runs of the built POSIX tool around the save itself: who may replace
// the setup file, what protects it (owner, group, permission bits, access
// control list, extended attributes), its other names, the backup kept in
// one step, the host's reason for every failure, output that must arrive and
// standard streams closed at start.  Cases that need another user, a mount or
// a file system feature are skipped with the reason where they cannot run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "e2e_support.h"
#include "setup_builder.h"

namespace tw {
namespace {

const std::string kProgress = "Reading file SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 9\n";
const std::string kDone =
    kProgress + "Old setup saved in SETUP.BAK\nWriting file SETUP.TW\nDone...\n";

class HostFaithfulness : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = bytesOf(demoSetup());
        writeHostText(dir_.file("SETUP.TW"), old_);
        options_.directory = dir_.path();
    }

    ToolRun update() { return runTwtune({"=RETRYDELAY:9"}, options_); }

    // Runs the tool as `user` with the primary and only group `group`.
    ToolRun updateAs(uid_t user, gid_t group) {
        options_.prefix = {"setpriv", "--reuid=" + std::to_string(user),
                           "--regid=" + std::to_string(group), "--groups=" + std::to_string(group),
                           "--"};
        return update();
    }

    static struct stat statOf(const std::string& path) {
        struct stat status {};
        EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
        return status;
    }

    static bool root() { return geteuid() == 0; }

    TempDir dir_;
    std::string old_;
    ToolOptions options_;
};

TEST_F(HostFaithfulness, OnlyWhoMayWriteTheFileReplacesIt) {
    if (!root()) GTEST_SKIP() << "needs root to run as another user";
    ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir_.file("SETUP.TW").c_str(), 0444), 0);
    const ToolRun run = updateAs(65534, 65534);
    EXPECT_EQ(run.out, kProgress + "Can't rename SETUP.TW to SETUP.BAK\a\n");
    EXPECT_EQ(run.err, kBanner + "twtune: SETUP.TW: Permission denied\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readHostFile(dir_.file("SETUP.TW")), old_);
    EXPECT_EQ(statOf(dir_.file("SETUP.TW")).st_uid, 0u);
    EXPECT_EQ(entriesIn(dir_.path()), 1) << "no backup, no temporary file";
}

TEST_F(HostFaithfulness, AMemberOfTheGroupKeepsItAndIsToldTheOwner) {
    if (!root()) GTEST_SKIP() << "needs root to run as another user";
    ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
    ASSERT_EQ(chown(dir_.file("SETUP.TW").c_str(), 4000, 4001), 0);
    ASSERT_EQ(chmod(dir_.file("SETUP.TW").c_str(), 0664), 0);
    const ToolRun run = updateAs(4002, 4001);
    EXPECT_EQ(run.out, kDone);
    EXPECT_EQ(run.err, kBanner +
                           "twtune: SETUP.TW now belongs to user 4002, group 4001 (it was user "
                           "4000, group 4001)\n");
    EXPECT_EQ(run.status, 0);
    const struct stat setup = statOf(dir_.file("SETUP.TW"));
    EXPECT_EQ(setup.st_gid, 4001u) << "the mailer's group may still write it";
    EXPECT_EQ(setup.st_mode & 07777, 0664u);
    EXPECT_EQ(readHostFile(dir_.file("SETUP.BAK")), old_);
}

TEST_F(HostFaithfulness, AccessControlListAndAttributesAreKept) {
    const std::string setup = dir_.file("SETUP.TW");
    ASSERT_EQ(chmod(setup.c_str(), 0600), 0);
    if (std::system("command -v setfacl >/dev/null") != 0) GTEST_SKIP() << "no setfacl here";
    if (std::system(("setfacl -m u:nobody:rw " + setup + " 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "no access control lists here";
    }
    if (setxattr(setup.c_str(), "user.node", "2", 1, 0) != 0) {
        GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
    }
    const ToolRun run = update();
    EXPECT_EQ(run.out, kDone);
    EXPECT_EQ(run.status, 0);
    const std::string listing = dir_.file("ACL.TXT");
    ASSERT_EQ(std::system(("getfacl -cp " + setup + " > " + listing).c_str()), 0);
    EXPECT_EQ(readHostFile(listing),
              "user::rw-\nuser:nobody:rw-\ngroup::---\nmask::rw-\nother::---\n\n");
    EXPECT_EQ(statOf(setup).st_mode & 07777, 0660u) << "the group bits show the mask";
    char value[8] = {};
    EXPECT_EQ(getxattr(setup.c_str(), "user.node", value, sizeof value), 1);
    EXPECT_STREQ(value, "2");
}

TEST_F(HostFaithfulness, FurtherNamesAreTold) {
    ASSERT_EQ(link(dir_.file("SETUP.TW").c_str(), dir_.file("NODE2.TW").c_str()), 0);
    const ToolRun run = update();
    EXPECT_EQ(run.out, kDone);
    EXPECT_EQ(run.err,
              kBanner + "twtune: SETUP.TW has 1 further name, which keeps the old settings\n");
    EXPECT_EQ(readHostFile(dir_.file("NODE2.TW")), old_);
}

TEST_F(HostFaithfulness, ALinkAtTheBackupPathIsReplacedAndItsTargetLeftAlone) {
    std::filesystem::create_symlink("ELSEWHERE.BAK", dir_.file("SETUP.BAK"));
    const ToolRun run = update();
    EXPECT_EQ(run.out, kDone);
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(std::filesystem::is_symlink(dir_.file("SETUP.BAK")));
    EXPECT_EQ(readHostFile(dir_.file("SETUP.BAK")), old_);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("ELSEWHERE.BAK")));
}

// Names that differ only in case: each setup file keeps its own backup,
// spelled as it is, and never takes the other's.
TEST_F(HostFaithfulness, EachSpellingKeepsItsOwnBackup) {
    const std::string other = bytesOf(SetupBuilder().number("RETRYDELAY", 3).sealed());
    writeHostText(dir_.file("setup.tw"), other);
    writeHostText(dir_.file("SETUP.BAK"), "upper backup");
    writeHostText(dir_.file("setup.bak"), "lower backup");
    const ToolRun lower = runTwtune({"setup.tw", "=RETRYDELAY:9"}, options_);
    EXPECT_EQ(lower.status, 0) << lower.out;
    EXPECT_EQ(readHostFile(dir_.file("setup.bak")), other);
    EXPECT_EQ(readHostFile(dir_.file("SETUP.BAK")), "upper backup");
    const ToolRun upper = runTwtune({"SETUP.TW", "=RETRYDELAY:9"}, options_);
    EXPECT_EQ(upper.status, 0) << upper.out;
    EXPECT_EQ(readHostFile(dir_.file("SETUP.BAK")), old_);
    EXPECT_EQ(readHostFile(dir_.file("setup.bak")), other);
    EXPECT_EQ(entriesIn(dir_.path()), 4);
}

TEST_F(HostFaithfulness, ALoopOfLinksIsToldAsSuch) {
    std::filesystem::remove(dir_.file("SETUP.TW"));
    std::filesystem::create_symlink("LOOP.TW", dir_.file("SETUP.TW"));
    std::filesystem::create_symlink("SETUP.TW", dir_.file("LOOP.TW"));
    const ToolRun run = update();
    EXPECT_EQ(run.out, "Can't locate setup file SETUP.TW\a\n");
    EXPECT_EQ(run.err, kBanner +
                           "twtune: SETUP.TW: Too many levels of symbolic links\n"
                           "twtune: looked for SETUP.TW, in the current directory, as TW is not "
                           "set; name the setup file as the first argument, or its directory in "
                           "TW\n");
    EXPECT_EQ(run.status, 1);
}

// What a reading option prints is its whole result; an update run's status
// still tells what became of the setup file.
TEST_F(HostFaithfulness, OutputThatCannotBeWrittenIsTold) {
    options_.outputPath = "/dev/full";
    const ToolRun exported = runTwtune({"--export"}, options_);
    EXPECT_EQ(exported.err, "twtune: write error: No space left on device\n");
    EXPECT_EQ(exported.status, 1);
    const ToolRun updated = update();
    EXPECT_EQ(updated.err, kBanner +
                               "twtune: the report on standard output was lost: No space left on "
                               "device\n");
    EXPECT_EQ(updated.status, 0);
    EXPECT_EQ(readHostFile(dir_.file("SETUP.BAK")), old_);
}

// A standard output closed from the start fails a reading option as a full
// one does; a quiet update run, which writes nothing there, goes on.
TEST_F(HostFaithfulness, AClosedStandardOutputIsTold) {
    options_.closeOutput = true;
    const ToolRun got = runTwtune({"--get", "RetryDelay"}, options_);
    EXPECT_EQ(got.err, "twtune: write error: Bad file descriptor\n");
    EXPECT_EQ(got.status, 1);
    const ToolRun quiet = runTwtune({"--quiet", "=RetryDelay:7"}, options_);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(readHostFile(dir_.file("SETUP.BAK")), old_);
}

TEST_F(HostFaithfulness, AClosedStandardInputReadsAsEmpty) {
    options_.closeInput = true;
    const ToolRun run = runTwtune({"setup.tw", "@-"}, options_);
    EXPECT_EQ(run.out,
              "Reading file SETUP.TW\nUpdating item(s)...\nReading response file -\n"
              "Closing response file\nOld setup saved in SETUP.BAK\nWriting file SETUP.TW\n"
              "Done...\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readHostFile(dir_.file("SETUP.TW")), old_);
}

// A full disk, made in a mount namespace of the test's own: the run fails
// with the host's reason, and both names hold what they held.
TEST_F(HostFaithfulness, AFullDiskLeavesBothFilesAsTheyWere) {
    if (!root()) GTEST_SKIP() << "needs root to mount a small file system";
    if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespaces";
    const std::string disk = dir_.file("disk");
    std::filesystem::create_directory(disk);
    writeHostText(dir_.file("OLD.BAK"), "an older backup");
    // The setup file and an older backup take all but a few KiB of the disk,
    // so the new backup's link fits and the new file does not.
    options_.prefix = {"unshare",
                       "-m",
                       "sh",
                       "-c",
                       "mount -t tmpfs -o size=32k tmpfs disk && cp SETUP.TW disk/SETUP.TW && "
                       "cp OLD.BAK disk/SETUP.BAK && head -c 6144 /dev/zero > disk/FILL && "
                       "cd disk && \"$@\"; status=$?; cp SETUP.TW ../AFTER.TW; "
                       "cp SETUP.BAK ../AFTER.BAK; ls -a > ../AFTER.LIST; exit $status",
                       "sh"};
    const ToolRun run = update();
    EXPECT_EQ(run.out, kProgress +
                           "Old setup saved in SETUP.BAK\nWriting file SETUP.TW\nCan't write: "
                           "SETUP.TW\a\n");
    EXPECT_EQ(run.err, kBanner + "twtune: SETUP.TW: No space left on device\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readHostFile(dir_.file("AFTER.TW")), old_);
    EXPECT_EQ(readHostFile(dir_.file("AFTER.BAK")), "an older backup");
    EXPECT_EQ(readHostFile(dir_.file("AFTER.LIST")), ".\n..\nFILL\nSETUP.BAK\nSETUP.TW\n");
}

// A read-only file system, made as the full disk is: the run fails before
// anything changes, with the host's reason.
TEST_F(HostFaithfulness, AReadOnlyFileSystemIsTold) {
    if (!root()) GTEST_SKIP() << "needs root to mount a file system";
    if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespaces";
    std::filesystem::create_directory(dir_.file("disk"));
    options_.prefix = {"unshare",
                       "-m",
                       "sh",
                       "-c",
                       "mount -t tmpfs tmpfs disk && cp SETUP.TW disk/SETUP.TW && "
                       "mount -o remount,ro disk && cd disk && \"$@\"; status=$?; "
                       "ls -a > ../AFTER.LIST; exit $status",
                       "sh"};
    const ToolRun run = update();
    EXPECT_EQ(run.out, kProgress + "Can't rename SETUP.TW to SETUP.BAK\a\n");
    EXPECT_EQ(run.err, kBanner + "twtune: SETUP.TW: Read-only file system\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readHostFile(dir_.file("AFTER.LIST")), ".\n..\nSETUP.TW\n");
}

// An immutable file cannot be replaced, even by root.
TEST_F(HostFaithfulness, AnImmutableFileIsTold) {
    const std::string setup = dir_.file("SETUP.TW");
    if (std::system(("chattr +i " + setup + " 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "no immutable files here (chattr, or the file system, lacks them)";
    }
    const ToolRun run = update();
    std::system(("chattr -i " + setup).c_str());
    EXPECT_EQ(run.out, kProgress + "Can't rename SETUP.TW to SETUP.BAK\a\n");
    EXPECT_EQ(run.err, kBanner + "twtune: SETUP.TW: Operation not permitted\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readHostFile(setup), old_);
    EXPECT_EQ(entriesIn(dir_.path()), 1);
}

}  // namespace
}  // namespace tw
