#include "setup/save_setup.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "setup/safe_files.h"
#include "shared/fail.h"
#include "shared/print.h"
#include "shared/text.h"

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

// The last component of a DOS path, after its last separator or its drive.
const char* lastDosComponent(const char* path) {
    const char* name = path;
    if (path[0] != '\0' && path[1] == ':') name = path + 2;
    for (const char* at = name; *at != '\0'; ++at) {
        if (isSeparator(*at)) name = at + 1;
    }
    return name;
}

// The backup's name as the setup file's own entry is spelled: its name up to
// the extension, then ".BAK", or ".bak" where the name has lower case.
bool spellLikeSetup(const char* setupName, HostPath& typed) {
    const std::string_view name = setupName;
    const std::size_t dot = name.find_last_of('.');
    bool lower = false;
    for (const char c : name) lower = lower || isLowerAscii(c);
    const std::size_t kept = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
    if (kept + 4 > HostPath::kMaxLength) return false;
    std::memcpy(typed.buffer(), name.data(), kept);
    std::memcpy(typed.buffer() + kept, lower ? ".bak" : ".BAK", 5);
    return true;
}

struct CaseBlindSearch {
    const char* wanted;
    HostPath first;
    char list[256];
    std::size_t count = 0;
};

void collectMatch(void* context, const char* found) {
    auto* search = static_cast<CaseBlindSearch*>(context);
    if (!equalIgnoringCase(found, search->wanted)) return;
    if (search->count++ == 0) search->first.assign(found);
    const std::size_t used = std::strlen(search->list);
    std::snprintf(search->list + used, sizeof search->list - used, "%s%s", used == 0 ? "" : ", ",
                  found);
}

// The backup's entry, beside the setup path's own in the directory held.
void nameBackupEntry(FileSystem& files, const char* setupPath, HeldSetup& held,
                     BackupName& backup) {
    // The backup is named after the setup file as the host resolves it.
    PathText resolved;
    copyCut(resolved, setupPath, kMaxPath);
    files.resolveName(resolved);
    makeBackupPath(resolved, backup.shown);
    Directory& directory = *held.pathDirectory;
    HostPath typed;
    if (spellLikeSetup(held.pathName.c_str(), typed)) {
        backup.facts = directory.entryFacts(typed.c_str());
        if (backup.facts.kind != FileKind::Missing || backup.facts.link) {
            backup.name = typed;
            return;
        }
    }
    // Where names are spelled exactly, the one entry that answers to the
    // backup's name without regard to case; none is made as the name is shown.
    CaseBlindSearch search{lastDosComponent(backup.shown), {}, {}};
    directory.listNames(collectMatch, &search);
    if (search.count > 1) {
        fail("Several files answer to %s: %s; type the name as one of them is spelled\a\n",
             backup.shown, search.list);
    }
    if (search.count == 1) {
        backup.name = search.first;
        backup.facts = directory.entryFacts(backup.name.c_str());
    } else {
        backup.name.assign(search.wanted);
        backup.facts = EntryFacts{};
    }
}

// The host path of the entry `name` beside the setup path's own entry.
void hostPathBeside(const HeldSetup& held, const HostPath& name, HostPath& host) {
    const std::string_view path = held.pathHost.view();
    const std::string_view directory = path.substr(0, path.size() - held.pathName.view().size());
    std::string text(directory);
    text += name.view();
    host.assign(text);
}

}  // namespace

void nameBackup(FileSystem& files, const char* setupPath, HeldSetup& held, BackupName& backup) {
    nameBackupEntry(files, setupPath, held, backup);
    hostPathBeside(held, backup.name, backup.host);
}

namespace {

bool sameEntry(HeldSetup& held, const BackupName& backup) {
    return !held.fileDirectory && held.fileName == backup.name;
}

// Whether the backup is a further name (a hard link) of the setup file, so
// that replacing it leaves that file in its place.  A run killed between
// keeping its backup and replacing the setup file leaves its backup so.
bool isFurtherName(HeldSetup& held, const BackupName& backup) {
    const EntryFacts& facts = backup.facts;
    return facts.kind == FileKind::Regular && !facts.link &&
           facts.identity == held.facts.identity && held.facts.names >= 2 &&
           !sameEntry(held, backup);
}

}  // namespace

void checkBackupPath(const char* setupPath, HeldSetup& held, const BackupName& backup) {
    // Backing a file up onto itself would destroy it: refuse before anything.
    const bool same = held.pathName == backup.name ||
                      (backup.facts.identity == held.facts.identity && !backup.facts.link &&
                       backup.facts.kind == FileKind::Regular);
    if (same && !isFurtherName(held, backup)) {
        fail("Can't keep a backup of %s in itself (%s)\a\n", setupPath, backup.shown);
    }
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

// Says on standard error whose the new setup file is where this run could
// not give it the old one's owner and group.
void tellNewOwner(Save& save) {
    const EntryFacts& old = save.held.facts;
    const EntryFacts now = save.held.directory().entryFacts(save.held.fileName.c_str());
    if (now.kind != FileKind::Regular || (now.owner == old.owner && now.group == old.group)) {
        return;
    }
    printErr(save.console,
             "twtune: %s now belongs to user %llu, group %llu (it was user %llu, group %llu)\n",
             save.setupPath, static_cast<unsigned long long>(now.owner),
             static_cast<unsigned long long>(now.group), static_cast<unsigned long long>(old.owner),
             static_cast<unsigned long long>(old.group));
}

// Puts the backup's name back as it was before the backup was made: the old
// backup's entry, or nothing.  A failure here cannot be helped; the caller's
// own failure is what the run reports.
void undoBackup(Save& save) {
    Directory& directory = *save.held.pathDirectory;
    const char* name = save.backup.name.c_str();
    if (!save.oldBackup.empty()) {
        directory.moveFile(save.oldBackup.c_str(), name);
    } else if (!save.hadBackup) {
        directory.removeFile(name);
    }
    directory.sync();
    save.oldBackup = HostPath{};
}

void backupSetup(Save& save, bool locked) {
    HeldSetup& held = save.held;
    Directory& directory = *held.pathDirectory;
    const EntryFacts& old = save.backup.facts;
    save.hadBackup = old.kind != FileKind::Missing || old.link;
    if (save.hadBackup) {
        checkBackupPath(save.setupPath, held, save.backup);
        // DOS would not delete a read-only backup or a directory to make room.
        if ((old.kind == FileKind::Other && !old.link) || old.readOnly) {
            fail("Can't delete old backup file %s\a\n", save.backup.shown);
        }
    }
    // Only who may write the setup file may put another in its place.
    Status status = held.directory().mayWrite(held.fileName.c_str());
    if (!status) failBackup(save, held.fileHost, status);
    tellFurtherNames(save);
    const char* backupName = save.backup.name.c_str();
    if (locked) {
        if (held.fileDirectory) {
            removeStaleTemporaries(directory, backupName, nullptr);
            removeStaleTemporaries(*held.fileDirectory, held.fileName.c_str(), nullptr);
        } else {
            removeStaleTemporaries(directory, backupName, held.fileName.c_str());
        }
    }
    // A backup that is a further name of the setup file already holds it.
    if (isFurtherName(held, save.backup)) {
        printOut(save.console, "Old setup saved in %s\n", save.backup.shown);
        return;
    }
    // The new backup is made beside the old one and then takes its name in
    // one step, so that the backup's name is never empty; the old backup's
    // entry stays under a temporary name until the new setup file is sure to
    // stay, so that a failed run can put it back.
    HostPath staged;
    status = stageCopy(save.files, held.directory(), held.fileName.c_str(), directory, backupName,
                       staged);
    if (!status) failBackup(save, save.backup.host, status);
    if (save.hadBackup) {
        status =
            stageCopy(save.files, directory, backupName, directory, backupName, save.oldBackup);
        if (!status) save.oldBackup = HostPath{};
    }
    bool placed = false;
    if (status) status = directory.moveFile(staged.c_str(), backupName);
    // Flushed before it is said: a backup reported is one a power cut keeps.
    if (status) {
        placed = true;
        status = directory.sync();
    }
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
    Status status = startFile(save.files, directory, held.fileName.c_str(), &held.file, pending);
    if (!status) {
        undoBackup(save);
        failBecause(held.fileHost, status, "Can't open: %s\a\n", save.setupPath);
    }
    status = writeToFile(pending, image.bytes, kSetupSize);
    if (status) status = flushFile(pending);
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
        if (!save.oldBackup.empty()) held.pathDirectory->removeFile(save.oldBackup.c_str());
        if (!pending.ownerKept) tellNewOwner(save);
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
    if (!save.oldBackup.empty()) held.pathDirectory->removeFile(save.oldBackup.c_str());
    failBecause(held.fileHost, status,
                "Can't write: %s (it holds the new setup; the old one is in %s)\a\n",
                save.setupPath, save.backup.shown);
}

}  // namespace

void saveSetupFile(Console& console, FileSystem& files, SetupImage& image, const char* setupPath,
                   HeldSetup& held, BackupName& backup, bool locked) {
    Save save{console, files, setupPath, held, backup, false, HostPath{}};
    backupSetup(save, locked);
    writeSetup(save, image);
}

}  // namespace tw
