// The floor an update run is measured against: the system calls that a safe
// save of SETUP.TW in the current directory, beside an existing SETUP.BAK,
// takes on this host, and nothing else.  The directory is held open from the
// start and every name is taken relative to it.
//
// It reads the file under an exclusive lock, checks that it may write it and
// looks for the backup; holds the signals that ask a process to stop until
// the save is over; stages the new backup beside the old one (a further name
// of the setup file), keeps the old backup aside under another name, puts the
// staged one in its place and flushes the directory, so that a backup said
// to be saved is on disk; writes the same bytes to a new file, then gives it
// the old one's owner, permission bits and extended attributes (it asks for
// their list; a setup file has none to copy) and takes away an access list
// inherited from the directory; flushes it and renames it over SETUP.TW;
// flushes the directory, and only then removes the old backup kept aside.
// No output, no checks beyond the calls' own results.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat

namespace {

constexpr long kSetupSize = 14699;
unsigned char image[kSetupSize];

constexpr char kSetup[] = "SETUP.TW";
constexpr char kBackup[] = "SETUP.BAK";
constexpr char kStagedBackup[] = "SETUP.BAK.floor-staged";
constexpr char kOldBackup[] = "SETUP.BAK.floor-old";
constexpr char kNewSetup[] = "SETUP.TW.floor-new";

bool update() {
    const int directory = openat(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return false;
    // Held open, and so locked, until the process ends.
    const int setup = openat(directory, kSetup, O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (setup < 0 || flock(setup, LOCK_EX) != 0 || fstat(setup, &status) != 0 ||
        status.st_size != kSetupSize || read(setup, image, kSetupSize) != kSetupSize) {
        return false;
    }
    struct stat backup;
    if (faccessat(directory, kSetup, W_OK, AT_EACCESS) != 0 ||
        fstatat(directory, kBackup, &backup, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    if (sigprocmask(SIG_BLOCK, &stops, nullptr) != 0 ||
        linkat(directory, kSetup, directory, kStagedBackup, 0) != 0 ||
        linkat(directory, kBackup, directory, kOldBackup, 0) != 0 ||
        renameat(directory, kStagedBackup, directory, kBackup) != 0 || fsync(directory) != 0) {
        return false;
    }
    const int created = openat(directory, kNewSetup, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (created < 0 || write(created, image, kSetupSize) != kSetupSize) return false;
    if (fchown(created, status.st_uid, status.st_gid) != 0 || flistxattr(setup, nullptr, 0) != 0 ||
        (fremovexattr(created, "system.posix_acl_access") != 0 && errno != ENODATA) ||
        fchmod(created, status.st_mode & 07777) != 0) {
        return false;
    }
    if (fsync(created) != 0 || close(created) != 0) return false;
    return renameat(directory, kNewSetup, directory, kSetup) == 0 && fsync(directory) == 0 &&
           unlinkat(directory, kOldBackup, 0) == 0 &&
           sigprocmask(SIG_UNBLOCK, &stops, nullptr) == 0;
}

}  // namespace

int main() {
    return update() ? 0 : 1;
}
