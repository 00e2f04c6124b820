#include "setup/save_recovery.h"

#include <string>
#include <vector>

#include "setup/backup_name.h"
#include "setup/safe_files.h"
#include "setup/setup_image.h"

namespace tw {
namespace {

void collectName(void* context, const char* found) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(found);
}

std::vector<std::string> temporariesOf(Directory& directory, const HostPath& owner,
                                       TemporaryKind kind) {
    std::vector<std::string> names;
    visitTemporaries(directory, owner.c_str(), kind, collectName, &names);
    return names;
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

void recoverKilledSave(FileSystem& files, const char* setupPath, HeldSetup& held) {
    Directory& directory = *held.pathDirectory;
    for (const std::string& name :
         temporariesOf(held.directory(), held.fileName, TemporaryKind::NewFile)) {
        held.directory().removeFile(name.c_str());
    }
    const std::vector<std::string> kept =
        temporariesOf(directory, held.pathName, TemporaryKind::Backup);
    if (kept.empty()) return;
    BackupName backup;
    nameBackup(files, setupPath, held, backup);
    bool moved = false;
    for (const std::string& name : kept) {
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
