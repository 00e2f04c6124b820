// The floor an update run is measured against: the file calls that changing
// SETUP.TW in the current directory safely takes, and nothing else.  It reads
// the file under an exclusive lock, links the backup and flushes the
// directory, writes the same bytes to a new file with the old one's
// permission bits, flushes it, renames it over SETUP.TW and flushes the
// directory again.  No output, no checks beyond the calls' own results.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr long kSetupSize = 14699;
unsigned char image[kSetupSize];

bool syncDirectory() {
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced;
}

bool update() {
    // Held open, and so locked, until the process ends.
    const int setup = open("SETUP.TW", O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (setup < 0 || fstat(setup, &status) != 0 || status.st_size != kSetupSize) return false;
    if (flock(setup, LOCK_EX) != 0 || read(setup, image, kSetupSize) != kSetupSize) return false;
    if (link("SETUP.TW", "SETUP.BAK") != 0 || !syncDirectory()) return false;
    const int temporary = open("SETUP.TW.new", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (temporary < 0 || fchmod(temporary, status.st_mode & 07777) != 0) return false;
    if (write(temporary, image, kSetupSize) != kSetupSize || fsync(temporary) != 0) return false;
    if (close(temporary) != 0 || std::rename("SETUP.TW.new", "SETUP.TW") != 0) return false;
    return syncDirectory();
}

}  // namespace

int main() {
    return update() ? 0 : 1;
}
