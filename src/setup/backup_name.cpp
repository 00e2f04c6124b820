#include "setup/backup_name.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "setup/setup_image.h"
#include "shared/fail.h"
#include "shared/text.h"

namespace tw {
namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool isDigitAscii(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

void makeBackupPath(const char* setupPath, BackupPathText& backupPath) {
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
// the extension, then ".bak" where the name has lower case letters and no
// upper case ones, else ".BAK".
std::string spellLikeSetup(std::string_view name) {
    const std::size_t dot = name.find_last_of('.');
    bool lower = false;
    bool upper = false;
    for (const char c : name) {
        lower = lower || isLowerAscii(c);
        upper = upper || (c >= 'A' && c <= 'Z');
    }
    const std::size_t kept = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
    return std::string(name.substr(0, kept)) + (lower && !upper ? ".bak" : ".BAK");
}

// Every entry of the directory, for the choice among spellings.
void collectName(void* context, const char* found) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(found);
}

// Whether `name` is an earlier generation of the backup `backup`: its name
// with two digits in place of the extension's last two letters.
bool isGenerationOf(std::string_view name, std::string_view backup) {
    const std::size_t length = backup.size();
    return name.size() == length && length >= 2 &&
           name.substr(0, length - 2) == backup.substr(0, length - 2) &&
           isDigitAscii(name[length - 2]) && isDigitAscii(name[length - 1]);
}

// Whether the entry `candidate` is the backup that another setup file of the
// directory, spelled as it is, would have for its own; an earlier generation
// of the candidate is no setup file of its own.
bool belongsToAnother(Directory& directory, const std::vector<std::string>& names,
                      const std::string& candidate, std::string_view setupName) {
    for (const std::string& other : names) {
        if (other == setupName || other == candidate || spellLikeSetup(other) != candidate ||
            isGenerationOf(other, candidate)) {
            continue;
        }
        const EntryFacts facts = directory.entryFacts(other.c_str());
        if (facts.kind == FileKind::Regular && facts.size == kSetupSize) return true;
    }
    return false;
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
    // The setup file's own entry as the host resolves its name (Windows drops
    // trailing dots and blanks), which the backup is spelled after.
    std::string own(held.pathName.view());
    files.resolveName(own.data());
    own.resize(std::strlen(own.c_str()));
    const std::string typed = spellLikeSetup(own);
    if (typed.size() <= HostPath::kMaxLength) {
        backup.facts = directory.entryFacts(typed.c_str());
        if (backup.facts.kind != FileKind::Missing || backup.facts.link) {
            backup.name.assign(typed);
            return;
        }
    }
    // Where names are spelled exactly, an entry that answers to the backup's
    // name without regard to case, unless it is another setup file's own.
    std::vector<std::string> names;
    directory.listNames(collectName, &names);
    const char* wanted = lastDosComponent(backup.shown);
    std::vector<const std::string*> matches;
    for (const std::string& name : names) {
        if (equalIgnoringCase(name.c_str(), wanted) &&
            !belongsToAnother(directory, names, name, own)) {
            matches.push_back(&name);
        }
    }
    if (matches.size() > 1) {
        std::string list;
        for (const std::string* match : matches) list += (list.empty() ? "" : ", ") + *match;
        fail("Several files answer to %s: %.200s; type the name as one of them is spelled\a\n",
             backup.shown, list.c_str());
    }
    if (matches.size() == 1) {
        backup.name.assign(*matches.front());
        backup.facts = directory.entryFacts(backup.name.c_str());
    } else {
        backup.name.assign(typed);
        backup.facts = EntryFacts{};
    }
}

bool sameEntry(const HeldSetup& held, const BackupName& backup) {
    return !held.fileDirectory && held.fileName == backup.name;
}

}  // namespace

void hostPathBeside(const HeldSetup& held, const HostPath& name, HostPath& host) {
    const std::string_view path = held.pathHost.view();
    const std::string_view directory = path.substr(0, path.size() - held.pathName.view().size());
    std::string text(directory);
    text += name.view();
    host.assign(text);
}

void nameBackup(FileSystem& files, const char* setupPath, HeldSetup& held, BackupName& backup) {
    nameBackupEntry(files, setupPath, held, backup);
    hostPathBeside(held, backup.name, backup.host);
}

bool isFurtherName(const HeldSetup& held, const BackupName& backup) {
    const EntryFacts& facts = backup.facts;
    return facts.kind == FileKind::Regular && !facts.link &&
           facts.identity == held.facts.identity && held.facts.names >= 2 &&
           !sameEntry(held, backup);
}

void checkBackupPath(const char* setupPath, HeldSetup& held, const BackupName& backup) {
    // Backing a file up onto itself would destroy it: refuse before anything.
    const bool same = held.pathName == backup.name ||
                      (backup.facts.identity == held.facts.identity && !backup.facts.link &&
                       backup.facts.kind == FileKind::Regular);
    if (same && !isFurtherName(held, backup)) {
        fail("Can't keep a backup of %s in itself (%s)\a\n", setupPath, backup.shown);
    }
}

}  // namespace tw
