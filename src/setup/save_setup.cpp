#include "setup/save_setup.h"

#include <cstdio>

#include "setup/generations.h"
#include "setup/safe_files.h"
#include "shared/fail.h"
#include "shared/print.h"
#include "shared/text.h"

namespace tw {

void sealSetup(SetupImage& image) {
    std::uint32_t dataCrc = setupCrc(image.bytes + kDataOffset, kDataSize);
    writeLe32(image.bytes + kDataCrcOffset, dataCrc);
    writeLe32(image.bytes + kFileCrcOffset, fileCrcFromDataCrc(image.bytes, dataCrc));
}

namespace {

// What a save has done so far, for a failure to undo.
struct Save {
    Console& console;
    FileSystem& files;
    const char* setupPath;
    HeldSetup& held;
    BackupName& backup;
    bool hadBackup = false;  // whether anything was at the backup's name
    // The old backup's entry, kept under a temporary name until the new
    // setup file is sure to stay; empty when there was none to keep.
    HostPath oldBackup;
    // Whether the old backup's entry was swapped with the new backup's.
    bool exchanged = false;
    // How many earlier generations to keep, and what shifting them did.
    int keep = 0;
    GenerationShift shift;
};

// Where the new file and the backup were made: one directory, or two.
Status syncDirectories(Save& save) {
    Status status = save.held.directory().sync();
    if (status && save.held.fileDirectory) status = save.held.pathDirectory->sync();
    return status;
}

// Says that the backup could not be made, and why, of the name that failed.
[[noreturn]] void failBackup(Save& save, const HostPath& path, const Status& status) {
    failBecause(path, status, "Can't rename %s to %s\a\n", save.setupPath, save.backup.shown);
}

// Says on standard error that further names of the setup file keep the old
// settings: the new file takes only the setup path's place.  A backup left as
// a further name by a killed run is not one of them.
void tellFurtherNames(Save& save) {
    const EntryFacts& facts = save.held.facts;
    std::uint32_t others = facts.names > 1 ? facts.names - 1 : 0;
    if (others != 0 && isFurtherName(save.held, save.backup)) --others;
    if (others == 0) return;
    printErr(save.console, "twtune: %s has %lu further name%s, which keep%s the old settings\n",
             save.setupPath, static_cast<unsigned long>(others), others == 1 ? "" : "s",
             others == 1 ? "s" : "");
}

// The permission bits `bits` (read 4, write 2, run 1) as a listing shows
// them.
void spellAccess(unsigned bits, char (&text)[4]) {
    text[0] = (bits & 4) != 0 ? 'r' : '-';
    text[1] = (bits & 2) != 0 ? 'w' : '-';
    text[2] = (bits & 1) != 0 ? 'x' : '-';
    text[3] = '\0';
}

// Says on standard error whose the new setup file is where this run could
// not give it the old one's owner and group, and what the old group lost.
void tellNewOwner(Save& save, const KeptAttributes& kept) {
    if (kept.owner && kept.group) return;
    const EntryFacts& old = save.held.facts;
    const EntryFacts now = save.held.directory().entryFacts(save.held.fileName.c_str());
    if (now.kind != FileKind::Regular) return;
    if (now.owner != old.owner || now.group != old.group) {
        printErr(save.console,
                 "twtune: %s now belongs to user %llu, group %llu (it was user %llu, group %llu)\n",
                 save.setupPath, static_cast<unsigned long long>(now.owner),
                 static_cast<unsigned long long>(now.group),
                 static_cast<unsigned long long>(old.owner),
                 static_cast<unsigned long long>(old.group));
    }
    if (!kept.group && kept.groupAccessLost != 0) {
        char access[4];
        spellAccess(kept.groupAccessLost, access);
        printErr(save.console,
                 "twtune: %s: group %llu lost its %s access, which group %llu is not given\n",
                 save.setupPath, static_cast<unsigned long long>(old.group), access,
                 static_cast<unsigned long long>(now.group));
    }
}

// Puts the backup's name back as it was before the backup was made: the old
// backup's entry, or nothing.  A failure here cannot be helped; the caller's
// own failure is what the run reports.
void undoBackup(Save& save) {
    Directory& directory = *save.held.pathDirectory;
    undoGenerations(directory, save.backup, save.shift);
    const char* name = save.backup.name.c_str();
    bool possible = false;
    if (save.exchanged && directory.exchangeFiles(save.oldBackup.c_str(), name, possible)) {
        // Swapped back, the further name of the setup file it made can go.
        directory.removeFile(save.oldBackup.c_str());
    } else if (!save.oldBackup.empty()) {
        directory.moveFile(save.oldBackup.c_str(), name);
    } else if (!save.hadBackup) {
        directory.removeFile(name);
    }
    directory.sync();
    save.oldBackup = HostPath{};
}

// Gives the backup's name the setup file, keeping the old backup's entry
// aside under a temporary name: where the new backup is a further name of the
// setup file, swapped with it in one step where the host can (a killed run's
// leftovers then tell by their identity which is which); else a further name,
// or a complete copy under the kept backup's own name, made first.
Status placeBackup(Save& save, const HostPath& staged, bool linked, bool& placed) {
    Directory& directory = *save.held.pathDirectory;
    const char* backupName = save.backup.name.c_str();
    placed = false;
    Status status;
    if (save.hadBackup) {
        // A symbolic link at the backup's name is not swapped: the leftovers
        // of a killed run are regular files only.
        bool possible = linked && !save.backup.facts.link;
        if (possible) status = directory.exchangeFiles(staged.c_str(), backupName, possible);
        if (possible) {
            if (status) {
                save.oldBackup = staged;
                save.exchanged = placed = true;
            }
            return status;
        }
        HostPath copy;
        bool keptLinked = false;
        status = stageCopy(save.files, directory, backupName, directory, save.held.pathName.c_str(),
                           copy, keptLinked);
        if (!status) return status;
        save.oldBackup = copy;
        if (!keptLinked) {
            status = markKept(directory, copy, save.oldBackup);
            if (!status) {
                directory.removeFile(copy.c_str());
                save.oldBackup = HostPath{};
                return status;
            }
        }
    }
    status = directory.moveFile(staged.c_str(), backupName);
    placed = status.ok();
    return status;
}

void backupSetup(Save& save) {
    HeldSetup& held = save.held;
    Directory& directory = *held.pathDirectory;
    const EntryFacts& old = save.backup.facts;
    save.hadBackup = old.kind != FileKind::Missing || old.link;
    checkSave(save.setupPath, held, save.backup, SaveCheck::BeforeSaving, save.keep);
    tellFurtherNames(save);
    // A backup that is a further name of the setup file already holds it.
    if (isFurtherName(held, save.backup)) {
        printOut(save.console, "Old setup saved in %s\n", save.backup.shown);
        return;
    }
    // The new backup is made beside the old one and then takes its name in
    // one step, so that the backup's name is never empty; the old backup's
    // entry stays under a temporary name until the new setup file is sure to
    // stay, so that a failed run, or the run after a killed one, can put it
    // back.
    HostPath staged;
    bool linked = false;
    Status status = stageCopy(save.files, held.directory(), held.fileName.c_str(), directory,
                              held.pathName.c_str(), staged, linked);
    if (!status) failBackup(save, save.backup.host, status);
    bool placed = false;
    status = placeBackup(save, staged, linked, placed);
    // Flushed before it is said: a backup reported is one a power cut keeps.
    if (placed) status = directory.sync();
    if (!status) {
        if (placed) {
            undoBackup(save);
        } else {
            directory.removeFile(staged.c_str());
            if (!save.oldBackup.empty()) directory.removeFile(save.oldBackup.c_str());
        }
        failBackup(save, save.backup.host, status);
    }
    printOut(save.console, "Old setup saved in %s\n", save.backup.shown);
}

// Moves the earlier generations on by one, the old backup becoming the
// first of them.
void shiftBackups(Save& save) {
    if (save.keep <= 0) return;
    Status status =
        shiftGenerations(save.files, *save.held.pathDirectory, save.backup,
                         save.held.pathName.c_str(), save.oldBackup, save.keep, save.shift);
    if (!status) {
        undoBackup(save);
        failBecause(save.backup.host, status, "Can't rename %s to %s\a\n", save.shift.from.shown,
                    save.shift.to.shown);
    }
    if (save.shift.changed.empty()) return;
    GenerationName first;
    nameGeneration(save.backup, 1, first);
    const int last = save.shift.changed.front().number;
    if (last == 1) {
        printOut(save.console, "Previous backup kept in %s\n", first.shown);
        return;
    }
    GenerationName oldest;
    nameGeneration(save.backup, last, oldest);
    printOut(save.console, "Previous backups kept in %s to %s\n", first.shown, oldest.shown);
}

// The new setup file stands: what was kept aside to put back can go.
void dropKept(Save& save) {
    if (!save.oldBackup.empty()) save.held.pathDirectory->removeFile(save.oldBackup.c_str());
    dropKeptGenerations(*save.held.pathDirectory, save.shift);
}

[[noreturn]] void failWrite(Save& save, const Status& status) {
    undoBackup(save);
    failBecause(save.held.fileHost, status, "Can't write: %s\a\n", save.setupPath);
}

void writeSetup(Save& save, SetupImage& image) {
    HeldSetup& held = save.held;
    Directory& directory = held.directory();
    sealSetup(image);
    printOut(save.console, "Writing file %s\n", save.setupPath);
    // The new file is written beside the file the setup path finally leads
    // to, so that a symbolic link at the setup path stays one.
    PendingFile pending;
    Status status =
        startFile(save.files, directory, held.fileName.c_str(), TemporaryKind::NewFile, pending);
    if (!status) {
        undoBackup(save);
        failBecause(held.fileHost, status, "Can't open: %s\a\n", save.setupPath);
    }
    status = writeToFile(pending, image.bytes, kSetupSize);
    // The attributes after the data, which would clear some of them.
    if (status) status = finishFile(pending, &held.file);
    if (!status) failWrite(save, status);
    // The name must still lead to the file this run read and locked: a file
    // put in its place meanwhile is not this run's to replace.
    if (!held.stillNamed()) {
        directory.removeFile(pending.temporary.c_str());
        undoBackup(save);
        failSaying(held.fileHost, "another file took its name during this run",
                   "Can't write: %s\a\n", save.setupPath);
    }
    // Where an open file keeps its name, the file read lets go of it now;
    // the update lock of such a host is not the open file's.
    if (save.files.replacesOnlyClosedFiles()) held.file.close();
    status = placeFile(pending);
    if (!status) failWrite(save, status);
    status = syncDirectories(save);
    if (status) {
        // The new file is sure to stay: the old backup's entry can go.
        dropKept(save);
        tellNewOwner(save, pending.kept);
        return;
    }
    // The new file is in place, but a power cut could still take it away, so
    // the run cannot count as done; and a failed run leaves the old file at
    // the setup path.  The backup still holds the old file: put it back.
    if (restoreFile(save.files, *held.pathDirectory, save.backup.name.c_str(), directory,
                    held.fileName.c_str())) {
        failWrite(save, status);
    }
    // The new setup stays, so the backup must keep the old one.
    dropKept(save);
    failBecause(held.fileHost, status,
                "Can't write: %s (it holds the new setup; the old one is in %s)\a\n",
                save.setupPath, save.backup.shown);
}

}  // namespace

void checkSave(const char* setupPath, HeldSetup& held, const BackupName& backup, SaveCheck check,
               int keep) {
    const EntryFacts& old = backup.facts;
    checkGenerations(*held.pathDirectory, backup, keep);
    const bool hadBackup = old.kind != FileKind::Missing || old.link;
    if (hadBackup) {
        checkBackupPath(setupPath, held, backup);
        // DOS would not delete a read-only backup or a directory to make room.
        if ((old.kind == FileKind::Other && !old.link) || old.readOnly) {
            fail("Can't delete old backup file %s\a\n", backup.shown);
        }
    }
    const auto cannotBackUp = [&](const HostPath& path, const Status& status) {
        failBecause(path, status, "Can't rename %s to %s\a\n", setupPath, backup.shown);
    };
    // Only who may write the setup file may put another in its place.
    Status status = held.directory().mayWrite(held.fileName.c_str());
    if (!status) cannotBackUp(held.fileHost, status);
    if (check == SaveCheck::BeforeSaving) return;
    status = held.pathDirectory->mayChangeEntries();
    if (!status) cannotBackUp(backup.host, status);
    if (hadBackup) {
        status = held.pathDirectory->mayReplace(backup.name.c_str());
        if (!status) cannotBackUp(backup.host, status);
    }
    if (held.fileDirectory) {
        status = held.fileDirectory->mayChangeEntries();
        if (!status) failBecause(held.fileHost, status, "Can't open: %s\a\n", setupPath);
    }
}

void saveSetupFile(Console& console, FileSystem& files, SetupImage& image, const char* setupPath,
                   HeldSetup& held, BackupName& backup, int keep) {
    Save save{console, files, setupPath, held, backup, false, HostPath{}, false, keep, {}};
    backupSetup(save);
    shiftBackups(save);
    writeSetup(save, image);
}

}  // namespace tw
