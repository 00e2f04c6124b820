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
    TemporaryKind wanted;  // the one kind looked for; both where the directory is one
    bool both;
};

void collectTemporary(void* context, const char* name, TemporaryKind kind) {
    auto* found = static_cast<Found*>(context);
    if (!found->both && kind != found->wanted) return;
    auto& names =
        kind == TemporaryKind::NewFile ? found->killed.newFiles : found->killed.keptBackups;
    names.emplace_back(name);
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
// of it, or where the killed run could only copy it, the same bytes.
bool backupHoldsSetupFile(HeldSetup& held, const BackupName& backup) {
    const EntryFacts& facts = backup.facts;
    if (facts.kind != FileKind::Regular || facts.link) return false;
    if (facts.identity == held.facts.identity) return true;
    const std::string kept = contentsOf(*held.pathDirectory, backup.name.c_str());
    return !kept.empty() && kept == contentsOf(held.directory(), held.fileName.c_str());
}

}  // namespace

KilledSave findKilledSave(HeldSetup& held) {
    KilledSave killed;
    if (!held.fileDirectory) {
        // One directory, one listing: the new file and the backup are the
        // same entry's.
        Found found{killed, TemporaryKind::NewFile, true};
        visitTemporaries(held.directory(), held.fileName.c_str(), collectTemporary, &found);
        return killed;
    }
    Found newFiles{killed, TemporaryKind::NewFile, false};
    visitTemporaries(held.directory(), held.fileName.c_str(), collectTemporary, &newFiles);
    Found backups{killed, TemporaryKind::Backup, false};
    visitTemporaries(*held.pathDirectory, held.pathName.c_str(), collectTemporary, &backups);
    return killed;
}

void putRightKilledSave(FileSystem& files, const char* setupPath, HeldSetup& held,
                        const KilledSave& killed) {
    // A new file that never took its name holds nothing anyone needs.
    for (const std::string& name : killed.newFiles) held.directory().removeFile(name.c_str());
    if (killed.keptBackups.empty()) return;
    Directory& directory = *held.pathDirectory;
    BackupName backup;
    nameBackup(files, setupPath, held, backup);
    bool moved = false;
    for (const std::string& name : killed.keptBackups) {
        const EntryFacts facts = directory.entryFacts(name.c_str());
        // A new backup that never took its name, or a further name of the
        // backup itself, holds nothing that is not kept elsewhere.
        const bool spare = facts.identity == held.facts.identity ||
                           (backup.facts.kind == FileKind::Regular && !backup.facts.link &&
                            facts.identity == backup.facts.identity);
        if (!spare && !moved && backupHoldsSetupFile(held, backup) &&
            directory.moveFile(name.c_str(), backup.name.c_str())) {
            moved = true;
            continue;
        }
        directory.removeFile(name.c_str());
    }
    if (moved) directory.sync();
}

}  // namespace tw
