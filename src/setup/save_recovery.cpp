#include "setup/save_recovery.h"

#include <string>
#include <vector>

#include "setup/backup_name.h"
#include "setup/safe_files.h"
#include "setup/setup_image.h"

namespace tw {
namespace {

struct Found {
    KilledSave& killed;
    bool newFiles;  // whether the directory is the new file's
    bool backups;   // whether it is the backup's
};

void collectTemporary(void* context, const char* name, TemporaryKind kind) {
    auto* found = static_cast<Found*>(context);
    if (kind == TemporaryKind::NewFile) {
        if (found->newFiles) found->killed.newFiles.emplace_back(name);
    } else if (kind == TemporaryKind::GenerationCopy || kind == TemporaryKind::KeptGeneration ||
               kind == TemporaryKind::MissingGeneration) {
        if (found->backups) {
            found->killed.generations.push_back(
                {name, generationOf(name), kind == TemporaryKind::MissingGeneration});
        }
    } else if (found->backups) {
        auto& names =
            kind == TemporaryKind::Backup ? found->killed.stagedBackups : found->killed.keptBackups;
        names.emplace_back(name);
    }
}

// The bytes of the regular file `name`, as far as a setup file's length;
// empty when it cannot be read.
std::string contentsOf(Directory& directory, const char* name) {
    EntryFacts facts;
    File file = directory.openExisting(name, facts);
    std::string bytes(kSetupSize + 1, '\0');
    const IoResult got = file ? file.read(bytes.data(), bytes.size()) : IoResult{};
    bytes.resize(got.ok ? got.count : 0);
    return bytes;
}

// Whether the backup's name leads to the setup file itself: a further name
// of it, or, where `byContents` (the killed run could only copy it), the same
// bytes.
bool backupHoldsSetupFile(HeldSetup& held, const BackupName& backup, bool byContents) {
    const EntryFacts& facts = backup.facts;
    if (facts.kind != FileKind::Regular || facts.link) return false;
    if (facts.identity == held.facts.identity) return true;
    if (!byContents) return false;
    const std::string kept = contentsOf(*held.pathDirectory, backup.name.c_str());
    return !kept.empty() && kept == contentsOf(held.directory(), held.fileName.c_str());
}

// What to do with a killed run's temporary file of the backup.
struct Leftover {
    const std::string& name;
    // A complete copy of the old backup, kept aside, rather than a backup
    // being made (or one swapped with the old backup, which tells itself by
    // its identity).
    bool keptCopy;
};

// Whether the leftover is the old backup, to go back to the backup's name:
// the killed run's new backup took that name (so the backup's name leads to
// the setup file) and its new setup file did not take the setup file's place.
bool isOldBackup(HeldSetup& held, const BackupName& backup, const Leftover& leftover) {
    const EntryFacts facts = held.pathDirectory->entryFacts(leftover.name.c_str());
    // A backup being made that never took its name, or a further name of the
    // backup itself, holds nothing that is not kept elsewhere.
    if (facts.identity == held.facts.identity) return false;
    if (backup.facts.kind == FileKind::Regular && !backup.facts.link &&
        facts.identity == backup.facts.identity) {
        return false;
    }
    // A copy being made may be partial: only a complete one counts by its
    // bytes; one swapped with the old backup only by identity.
    return backupHoldsSetupFile(held, backup, leftover.keptCopy);
}

}  // namespace

KilledSave findKilledSave(HeldSetup& held) {
    KilledSave killed;
    if (!held.fileDirectory) {
        // One directory, one listing: the new file and the backup are the
        // same entry's.
        Found found{killed, true, true};
        visitTemporaries(held.directory(), held.fileName.c_str(), collectTemporary, &found);
        return killed;
    }
    Found newFiles{killed, true, false};
    visitTemporaries(held.directory(), held.fileName.c_str(), collectTemporary, &newFiles);
    Found backups{killed, false, true};
    visitTemporaries(*held.pathDirectory, held.pathName.c_str(), collectTemporary, &backups);
    return killed;
}

void putRightKilledSave(FileSystem& files, const char* setupPath, HeldSetup& held,
                        const KilledSave& killed) {
    // A new file that never took its name holds nothing anyone needs.
    for (const std::string& name : killed.newFiles) held.directory().removeFile(name.c_str());
    if (killed.stagedBackups.empty() && killed.keptBackups.empty() && killed.generations.empty()) {
        return;
    }
    Directory& directory = *held.pathDirectory;
    BackupName backup;
    nameBackup(files, setupPath, held, backup);
    // Generations are shifted only once the backup holds the setup file, and
    // only by a save whose new file differs from it: while the backup's name
    // leads to the setup file, or to its very bytes, the new file never took
    // its place.
    putRightGenerations(directory, backup, killed.generations,
                        backupHoldsSetupFile(held, backup, true));
    std::vector<Leftover> leftovers;
    for (const std::string& name : killed.keptBackups) leftovers.push_back({name, true});
    for (const std::string& name : killed.stagedBackups) leftovers.push_back({name, false});
    bool moved = false;
    for (const Leftover& leftover : leftovers) {
        const char* name = leftover.name.c_str();
        if (!moved && isOldBackup(held, backup, leftover) &&
            directory.moveFile(name, backup.name.c_str())) {
            moved = true;
            continue;
        }
        directory.removeFile(name);
    }
    if (moved) directory.sync();
}

}  // namespace tw
