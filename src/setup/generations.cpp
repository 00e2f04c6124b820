#include "setup/generations.h"

#include <cstring>
#include <string_view>

#include "setup/safe_files.h"
#include "shared/fail.h"

namespace tw {
namespace {

void collectName(void* context, const char* name) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(name);
}

// Whether the directory listed as `names` holds the generation.
bool listed(const std::vector<std::string>& names, const GenerationName& generation) {
    for (const std::string& name : names) {
        if (generation.name.view() == name) return true;
    }
    return false;
}

// Puts back one generation: the old one kept aside, or none where it was
// missing.
void putBack(Directory& directory, const GenerationName& generation, const char* aside,
             bool wasMissing) {
    const char* name = generation.name.c_str();
    if (wasMissing) {
        // The mark goes only with the generation it marks, so that the next
        // run still knows to remove that.
        directory.removeFile(name);
        const EntryFacts left = directory.entryFacts(name);
        if (left.kind == FileKind::Missing && !left.link) directory.removeFile(aside);
    } else if (directory.moveFile(aside, name)) {
        // Where both were names of one file, the move left both.
        directory.removeFile(aside);
    }
}

// Keeps generation `number` aside before it is replaced: a complete copy
// under the kept generation's name, or the mark that it was missing.
Status keepAside(FileSystem& files, Directory& directory, const GenerationName& generation,
                 bool exists, const char* owner, int number, GenerationShift::Changed& changed) {
    if (exists) {
        HostPath staged;
        bool linked = false;
        Status status = stageCopy(files, directory, generation.name.c_str(), directory, owner,
                                  staged, linked, TemporaryKind::GenerationCopy);
        if (status) status = markKept(directory, staged, changed.aside, number);
        if (!status) directory.removeFile(staged.c_str());
        return status;
    }
    changed.wasMissing = true;
    PendingFile mark;
    Status status =
        startFile(files, directory, owner, TemporaryKind::MissingGeneration, mark, number);
    if (status) status = finishFile(mark, nullptr);
    if (status) changed.aside = mark.temporary;
    return status;
}

}  // namespace

void nameGeneration(const BackupName& backup, int number, GenerationName& generation) {
    const char digits[3] = {static_cast<char>('0' + number / 10 % 10),
                            static_cast<char>('0' + number % 10), '\0'};
    // The shown path always ends in ".BAK".
    std::memcpy(generation.shown, backup.shown, sizeof generation.shown);
    const std::size_t shownLength = std::strlen(generation.shown);
    if (shownLength >= 2) std::memcpy(generation.shown + shownLength - 2, digits, 2);
    std::string text(backup.name.view());
    if (text.size() >= 2) text.replace(text.size() - 2, 2, digits);
    generation.name.assign(text);
}

void checkGenerations(Directory& directory, const BackupName& backup, int keep) {
    for (int number = 1; number <= keep; ++number) {
        GenerationName generation;
        nameGeneration(backup, number, generation);
        const EntryFacts facts = directory.entryFacts(generation.name.c_str());
        // The first missing one is made; those after it stay as they are.
        if (facts.kind == FileKind::Missing && !facts.link) return;
        // As for the backup, DOS would not delete a read-only file or a
        // directory to make room.
        if (facts.kind == FileKind::Other || facts.readOnly) {
            fail("Can't delete old backup file %s\a\n", generation.shown);
        }
    }
}

Status shiftGenerations(FileSystem& files, Directory& directory, const BackupName& backup,
                        const char* owner, const HostPath& oldBackup, int keep,
                        GenerationShift& shift) {
    shift.changed.clear();
    if (keep <= 0 || oldBackup.empty()) return Status{};
    std::vector<GenerationName> generations(static_cast<std::size_t>(keep) + 1);
    const auto names = [&generations](int number) -> GenerationName& {
        return generations[static_cast<std::size_t>(number)];
    };
    for (int number = 1; number <= keep; ++number) nameGeneration(backup, number, names(number));
    // Which generations there are, from one listing that must succeed: a
    // generation taken for missing would be lost.
    std::vector<std::string> entries;
    Status status = directory.listNames(collectName, &entries);
    if (!status) {
        std::memcpy(shift.from.shown, backup.shown, sizeof shift.from.shown);
        shift.to = names(1);
        return status;
    }
    // Generations up to the first missing one move on; the last of them
    // either was missing or falls out.
    int last = 1;
    while (last < keep && listed(entries, names(last))) ++last;
    for (int number = last; number >= 1 && status; --number) {
        const GenerationName& to = names(number);
        const char* from = number == 1 ? oldBackup.c_str() : names(number - 1).name.c_str();
        std::memcpy(shift.from.shown, number == 1 ? backup.shown : names(number - 1).shown,
                    sizeof shift.from.shown);
        shift.to = to;
        GenerationShift::Changed changed{number, HostPath{}, false};
        status = keepAside(files, directory, to, listed(entries, to), owner, number, changed);
        if (!status) break;
        shift.changed.push_back(changed);
        HostPath staged;
        bool linked = false;
        status = stageCopy(files, directory, from, directory, owner, staged, linked,
                           TemporaryKind::GenerationCopy);
        if (status) {
            status = directory.moveFile(staged.c_str(), to.name.c_str());
            if (!status) directory.removeFile(staged.c_str());
        }
    }
    // Flushed before the new setup file takes its place, which may be in
    // another directory: a power cut never keeps that without these.
    if (status) status = directory.sync();
    if (!status) undoGenerations(directory, backup, shift);
    return status;
}

void undoGenerations(Directory& directory, const BackupName& backup, GenerationShift& shift) {
    if (shift.changed.empty()) return;
    for (const GenerationShift::Changed& changed : shift.changed) {
        GenerationName generation;
        nameGeneration(backup, changed.number, generation);
        putBack(directory, generation, changed.aside.c_str(), changed.wasMissing);
    }
    directory.sync();
    shift.changed.clear();
}

void dropKeptGenerations(Directory& directory, GenerationShift& shift) {
    for (const GenerationShift::Changed& changed : shift.changed) {
        directory.removeFile(changed.aside.c_str());
    }
    shift.changed.clear();
}

void putRightGenerations(Directory& directory, const BackupName& backup,
                         const std::vector<GenerationLeftover>& leftovers, bool undo) {
    bool moved = false;
    for (const GenerationLeftover& leftover : leftovers) {
        if (leftover.number == 0 || !undo) {
            directory.removeFile(leftover.name.c_str());
            continue;
        }
        GenerationName generation;
        nameGeneration(backup, leftover.number, generation);
        putBack(directory, generation, leftover.name.c_str(), leftover.wasMissing);
        moved = true;
    }
    if (moved) directory.sync();
}

}  // namespace tw
