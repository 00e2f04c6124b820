#include "setup/save_setup.h"

#include <cstring>

#include "platform/console.h"
#include "setup/field_changes.h"
#include "setup/safe_files.h"
#include "shared/fail.h"

namespace tw {
namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

void makeBackupPath(const char* setupPath, BackupPathText& backupPath) {
    // Leading blanks are not part of a DOS path's pieces.
    while (*setupPath == ' ') ++setupPath;
    std::size_t length = strnlen(setupPath, kMaxPath);
    // The last component starts after the last separator or the drive's colon.
    std::size_t nameStart = 0;
    if (length >= 2 && setupPath[1] == ':') nameStart = 2;
    for (std::size_t index = 0; index < length; ++index) {
        if (isSeparator(setupPath[index])) nameStart = index + 1;
    }
    std::size_t end = length;
    for (std::size_t index = length; index > nameStart; --index) {
        if (setupPath[index - 1] == '.') {
            end = index - 1;
            break;
        }
    }
    std::memcpy(backupPath, setupPath, end);
    std::memcpy(backupPath + end, ".BAK", 5);
}

void sealSetup(SetupImage& image) {
    std::uint32_t dataCrc = currentDataCrc(image);
    writeLe32(image.bytes + kDataCrcOffset, dataCrc);
    writeLe32(image.bytes + kFileCrcOffset, fileCrcFromDataCrc(image.bytes, dataCrc));
}

void checkBackupPath(Platform& platform, const char* setupPath, const char* backupPath) {
    // Backing a file up onto itself would destroy it: refuse before anything.
    // A backup that is only a further name of the setup file (a run killed
    // before its new file took the old one's place leaves it so) is replaced.
    if (platform.sameFile(setupPath, backupPath) &&
        !platform.isFurtherName(setupPath, backupPath)) {
        fail("Can't keep a backup of %s in itself (%s)\a\n", setupPath, backupPath);
    }
}

void backupSetup(Platform& platform, const char* setupPath, bool locked, HostPathText& setupFile) {
    BackupPathText backupPath;
    makeBackupPath(setupPath, backupPath);
    // A backup that is not there cannot be the setup file itself, and asking
    // first spares the comparison a further look for the name.  The host name
    // mostly tells at once whether it is there; only what is neither missing
    // nor a regular file is asked about by its path.
    HostPathText backup;
    const bool named = platform.hostPath(backupPath, backup);
    const FileKind kind = named ? platform.kindOf(backup) : FileKind::Missing;
    const bool backupThere =
        kind == FileKind::Regular || (kind == FileKind::Other && platform.pathExists(backupPath));
    if (backupThere) checkBackupPath(platform, setupPath, backupPath);
    if (backupThere && !platform.deleteFile(backupPath)) {
        fail("Can't delete old backup file %s\a\n", backupPath);
    }
    // The old file stays at the setup path until the new one replaces it.
    // The backup is of the file itself, not of a symbolic link to it.  Once
    // an old backup is gone, its name is looked for afresh.
    if (!named || !platform.finalPath(setupPath, setupFile) ||
        (backupThere && !platform.hostPath(backupPath, backup)) ||
        !keepCopy(platform, setupFile, backup, locked)) {
        fail("Can't rename %s to %s\a\n", setupPath, backupPath);
    }
    printOut(platform, "Old setup saved in %s\n", backupPath);
}

void saveSetup(Platform& platform, SetupImage& image, const char* setupPath, bool locked,
               const HostPathText& setupFile) {
    sealSetup(image);
    printOut(platform, "Writing file %s\n", setupPath);
    // The new file is written beside the file the setup path finally leads
    // to, so that a symbolic link at the setup path stays one.
    const char* target = setupFile;
    PendingFile pending;
    const FileKind kind = platform.kindOf(target);
    if (kind == FileKind::Other ||
        !startFile(platform, target, kind == FileKind::Regular ? target : nullptr,
                   locked && kind == FileKind::Regular, pending)) {
        fail("Can't open: %s\a\n", setupPath);
    }
    if (!writeToFile(platform, pending, image.bytes, kSetupSize) ||
        !finishFile(platform, pending, true)) {
        fail("Can't write: %s\a\n", setupPath);
    }
    if (platform.syncDirectory(target)) return;
    // The new file is in place, but a power cut could still take it away, so
    // the run cannot count as done; and a failed run leaves the old file at
    // the setup path.  The backup still holds the old file: put it back.
    BackupPathText backupPath;
    makeBackupPath(setupPath, backupPath);
    HostPathText backup;
    if (platform.hostPath(backupPath, backup) && restoreFile(platform, backup, target)) {
        fail("Can't write: %s\a\n", setupPath);
    }
    fail("Can't write: %s (it holds the new setup; the old one is in %s)\a\n", setupPath,
         backupPath);
}

}  // namespace tw
