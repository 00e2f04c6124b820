#include "setup/save_setup.h"

#include <cstring>
#include <string_view>

#include "setup/safe_files.h"
#include "shared/fail.h"
#include "shared/print.h"
#include "shared/text.h"
#include "shared/typed_names.h"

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
    std::uint32_t dataCrc = setupCrc(image.bytes + kDataOffset, kDataSize);
    writeLe32(image.bytes + kDataCrcOffset, dataCrc);
    writeLe32(image.bytes + kFileCrcOffset, fileCrcFromDataCrc(image.bytes, dataCrc));
}

namespace {

// Where names differ only in case, the backup is the one spelled as its setup
// file is, as a typed name is settled: setup.tw keeps setup.bak, SETUP.TW
// keeps SETUP.BAK, and the two never take each other's.  It is spelled after
// the setup file's own host name, its extension in the case of that name.
void settleBackupSpelling(FileSystem& files, const HostPath& setupHost, const char* backup) {
    const std::string_view host = setupHost.view();
    const std::size_t nameStart = host.find_last_of("/\\") + 1;
    const std::string_view name = host.substr(nameStart);
    const std::size_t dot = name.find_last_of('.');
    bool lower = false;
    for (const char c : name) lower = lower || isLowerAscii(c);
    const char* extension = lower ? ".bak" : ".BAK";
    const std::size_t kept = nameStart + (dot == std::string_view::npos ? name.size() : dot);
    if (kept + 4 > HostPath::kMaxLength) return;
    HostPath typed;
    std::memcpy(typed.buffer(), host.data(), kept);
    std::memcpy(typed.buffer() + kept, extension, 5);
    settleTypedName(files, typed.c_str(), backup);
}

}  // namespace

SetupPaths setupPaths(FileSystem& files, const char* setup, const HostPath& setupHost) {
    SetupPaths paths;
    paths.setup = setup;
    paths.setupHost = &setupHost;
    // The backup is named after the setup file as the host resolves it.
    PathText resolved;
    copyCut(resolved, setup, kMaxPath);
    files.resolveName(resolved);
    makeBackupPath(resolved, paths.backup);
    settleBackupSpelling(files, setupHost, paths.backup);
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

[[noreturn]] void failBackup(FileSystem& files, const SetupPaths& paths, const HostPath& path,
                             const Status& status) {
    failBecause(files, path, status, "Can't rename %s to %s\a\n", paths.setup, paths.backup);
}

// Says on standard error that further names of the setup file keep the old
// settings: the new file takes only the setup path's place.  A backup left as
// a further name by a killed run is not one of them.
void tellFurtherNames(Console& console, FileSystem& files, const SetupPaths& paths,
                      const Backup& backup) {
    const EntryFacts& facts = backup.setupFacts;
    std::uint32_t others = facts.names > 1 ? facts.names - 1 : 0;
    if (others != 0 && backup.hadBackup && files.sameFile(backup.setupFile, paths.backupHost)) {
        --others;
    }
    if (others == 0) return;
    printErr(console, "twtune: %s has %lu further name%s, which keep%s the old settings\n",
             paths.setup, static_cast<unsigned long>(others), others == 1 ? "" : "s",
             others == 1 ? "s" : "");
}

// Says on standard error whose the new setup file is where this run could
// not give it the old one's owner and group.
void tellNewOwner(Console& console, FileSystem& files, const SetupPaths& paths,
                  const Backup& backup) {
    const EntryFacts& old = backup.setupFacts;
    if (old.kind != FileKind::Regular) return;
    const EntryFacts now = files.entryFacts(backup.setupFile);
    if (now.kind != FileKind::Regular || (now.owner == old.owner && now.group == old.group)) {
        return;
    }
    printErr(console,
             "twtune: %s now belongs to user %llu, group %llu (it was user %llu, group %llu)\n",
             paths.setup, static_cast<unsigned long long>(now.owner),
             static_cast<unsigned long long>(now.group), static_cast<unsigned long long>(old.owner),
             static_cast<unsigned long long>(old.group));
}

// Puts the backup path back as it was before backupSetup: the old backup's
// entry, or nothing.  A failure here cannot be helped; the caller's own
// failure is what the run reports.
void undoBackup(FileSystem& files, const SetupPaths& paths, Backup& backup) {
    if (!backup.oldBackup.empty()) {
        files.moveFile(backup.oldBackup, paths.backupHost, true);
    } else if (!backup.hadBackup) {
        files.removeFile(paths.backupHost);
    }
    files.syncDirectory(paths.backupHost);
    backup.oldBackup = HostPath{};
}

}  // namespace

void backupSetup(Console& console, FileSystem& files, SetupPaths& paths, bool locked,
                 Backup& backup) {
    const EntryFacts old =
        paths.backupHost.empty() ? EntryFacts{} : files.entryFacts(paths.backupHost);
    backup.hadBackup = old.kind != FileKind::Missing || old.link;
    if (backup.hadBackup) {
        checkBackupPath(files, paths);
        // DOS would not delete a read-only backup or a directory to make room.
        if ((old.kind == FileKind::Other && !old.link) || old.readOnly) {
            fail("Can't delete old backup file %s\a\n", paths.backup);
        }
    }
    // The backup is of the file itself, not of a symbolic link to it.
    if (paths.backupHost.empty()) failBackup(files, paths, *paths.setupHost, Status::failure(0));
    Status status = files.finalPath(*paths.setupHost, backup.setupFile);
    if (!status) failBackup(files, paths, *paths.setupHost, status);
    // Only who may write the setup file may put another in its place.
    status = files.mayWrite(backup.setupFile);
    if (!status) failBackup(files, paths, backup.setupFile, status);
    backup.setupFacts = files.entryFacts(backup.setupFile);
    tellFurtherNames(console, files, paths, backup);
    if (locked) removeStaleTemporaries(files, paths.backupHost);
    // A backup that is a further name of the setup file already holds it.
    if (backup.hadBackup && files.sameFile(backup.setupFile, paths.backupHost)) {
        printOut(console, "Old setup saved in %s\n", paths.backup);
        return;
    }
    // The new backup is made beside the old one and then takes its name in
    // one step, so that the backup path is never empty; the old backup's
    // entry stays under a temporary name until the new setup file is sure to
    // stay, so that a failed run can put it back.
    HostPath staged;
    status = stageCopy(files, backup.setupFile, paths.backupHost, staged);
    if (!status) failBackup(files, paths, paths.backupHost, status);
    if (backup.hadBackup) {
        status = stageCopy(files, paths.backupHost, paths.backupHost, backup.oldBackup);
        if (!status) backup.oldBackup = HostPath{};
    }
    bool placed = false;
    if (status) status = files.moveFile(staged, paths.backupHost, true);
    if (status) {
        placed = true;
        status = files.syncDirectory(paths.backupHost);
    }
    if (!status) {
        if (placed) {
            undoBackup(files, paths, backup);
        } else {
            files.removeFile(staged);
            if (!backup.oldBackup.empty()) files.removeFile(backup.oldBackup);
        }
        failBackup(files, paths, paths.backupHost, status);
    }
    printOut(console, "Old setup saved in %s\n", paths.backup);
}

void saveSetup(Console& console, FileSystem& files, SetupImage& image, const SetupPaths& paths,
               bool locked, Backup& backup) {
    sealSetup(image);
    printOut(console, "Writing file %s\n", paths.setup);
    // The new file is written beside the file the setup path finally leads
    // to, so that a symbolic link at the setup path stays one.
    const HostPath& setupFile = backup.setupFile;
    PendingFile pending;
    const FileKind kind = files.kindOf(setupFile);
    const bool regular = kind == FileKind::Regular;
    if (locked && regular) removeStaleTemporaries(files, setupFile);
    Status status = kind != FileKind::Missing && !regular
                        ? Status::failure(0)
                        : startFile(files, setupFile, regular ? &setupFile : nullptr, pending);
    if (!status) {
        undoBackup(files, paths, backup);
        failBecause(files, setupFile, status, "Can't open: %s\a\n", paths.setup);
    }
    status = writeToFile(files, pending, image.bytes, kSetupSize);
    if (status) status = flushFile(files, pending);
    if (status) status = placeFile(files, pending);
    if (!status) {
        undoBackup(files, paths, backup);
        failBecause(files, setupFile, status, "Can't write: %s\a\n", paths.setup);
    }
    status = files.syncDirectory(setupFile);
    if (status) {
        // The new file is sure to stay: the old backup's entry can go.
        if (!backup.oldBackup.empty()) files.removeFile(backup.oldBackup);
        tellNewOwner(console, files, paths, backup);
        return;
    }
    // The new file is in place, but a power cut could still take it away, so
    // the run cannot count as done; and a failed run leaves the old file at
    // the setup path.  The backup still holds the old file: put it back.
    if (restoreFile(files, paths.backupHost, setupFile)) {
        undoBackup(files, paths, backup);
        failBecause(files, setupFile, status, "Can't write: %s\a\n", paths.setup);
    }
    // The new setup stays, so the backup must keep the old one.
    if (!backup.oldBackup.empty()) files.removeFile(backup.oldBackup);
    failBecause(files, setupFile, status,
                "Can't write: %s (it holds the new setup; the old one is in %s)\a\n", paths.setup,
                paths.backup);
}

}  // namespace tw
