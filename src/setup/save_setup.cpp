#include "setup/save_setup.h"

#include <cstring>

#include "setup/field_changes.h"
#include "setup/safe_files.h"
#include "shared/fail.h"
#include "shared/print.h"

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

SetupPaths setupPaths(FileSystem& files, const char* setup, const HostPath& setupHost) {
    SetupPaths paths;
    paths.setup = setup;
    paths.setupHost = &setupHost;
    makeBackupPath(setup, paths.backup);
    if (!files.hostPathOf(paths.backup, paths.backupHost)) paths.backupHost = HostPath{};
    return paths;
}

void checkBackupPath(FileSystem& files, const SetupPaths& paths) {
    // Backing a file up onto itself would destroy it: refuse before anything.
    // A backup that is only a further name of the setup file (a run killed
    // before its new file took the old one's place leaves it so) is replaced.
    if (!paths.backupHost.empty() && files.sameFile(*paths.setupHost, paths.backupHost) &&
        !files.isFurtherName(*paths.setupHost, paths.backupHost)) {
        fail("Can't keep a backup of %s in itself (%s)\a\n", paths.setup, paths.backup);
    }
}

namespace {

[[noreturn]] void failBackup(const SetupPaths& paths) {
    fail("Can't rename %s to %s\a\n", paths.setup, paths.backup);
}

}  // namespace

void backupSetup(Console& console, FileSystem& files, SetupPaths& paths, bool locked,
                 HostPath& setupFile) {
    if (!paths.backupHost.empty() && exists(files.kindOf(paths.backupHost))) {
        checkBackupPath(files, paths);
        if (!files.removeFile(paths.backupHost, Removal::WritableFile)) {
            fail("Can't delete old backup file %s\a\n", paths.backup);
        }
        // Once an old backup is gone, its name is looked for afresh.
        if (!files.hostPathOf(paths.backup, paths.backupHost)) failBackup(paths);
    }
    // The old file stays at the setup path until the new one replaces it.
    // The backup is of the file itself, not of a symbolic link to it.
    if (paths.backupHost.empty() || !files.finalPath(*paths.setupHost, setupFile)) {
        failBackup(paths);
    }
    if (!keepCopy(files, setupFile, paths.backupHost, locked)) failBackup(paths);
    printOut(console, "Old setup saved in %s\n", paths.backup);
}

void saveSetup(Console& console, FileSystem& files, SetupImage& image, const SetupPaths& paths,
               bool locked, const HostPath& setupFile) {
    sealSetup(image);
    printOut(console, "Writing file %s\n", paths.setup);
    // The new file is written beside the file the setup path finally leads
    // to, so that a symbolic link at the setup path stays one.
    PendingFile pending;
    const FileKind kind = files.kindOf(setupFile);
    const bool regular = kind == FileKind::Regular;
    if ((kind != FileKind::Missing && !regular) ||
        !startFile(files, setupFile, regular ? &setupFile : nullptr, locked && regular, pending)) {
        fail("Can't open: %s\a\n", paths.setup);
    }
    if (!writeToFile(files, pending, image.bytes, kSetupSize) ||
        !finishFile(files, pending, true)) {
        fail("Can't write: %s\a\n", paths.setup);
    }
    if (files.syncDirectory(setupFile)) return;
    // The new file is in place, but a power cut could still take it away, so
    // the run cannot count as done; and a failed run leaves the old file at
    // the setup path.  The backup still holds the old file: put it back.
    if (restoreFile(files, paths.backupHost, setupFile)) {
        fail("Can't write: %s\a\n", paths.setup);
    }
    fail("Can't write: %s (it holds the new setup; the old one is in %s)\a\n", paths.setup,
         paths.backup);
}

}  // namespace tw
