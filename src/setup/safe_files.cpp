#include "setup/safe_files.h"

#include <cstring>
#include <string_view>

namespace tw {
namespace {

constexpr char kCommonInfix[] = ".twtune-";
constexpr char kBackupInfix[] = ".twtune-bak-";
constexpr char kKeptInfix[] = ".twtune-old-";
constexpr char kGenerationInfix[] = ".twtune-gen-";
static_assert(sizeof kBackupInfix == sizeof kKeptInfix, "a staged copy is renamed in place");
static_assert(sizeof kGenerationInfix == sizeof kKeptInfix, "a staged copy is renamed in place");
// The infix of a kept generation, ".twtune-o07-", or of the mark of a
// missing one, ".twtune-m07-": as long as the others, the number in it.
constexpr std::size_t kInfixLength = sizeof kBackupInfix - 1;

constexpr std::size_t kUniqueLength = 6;
constexpr char kUniqueAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kCreateAttempts = 100;
constexpr std::size_t kCopyChunk = 16384;

// The infix of a temporary name of the kind, `infix` (room for
// kInfixLength + 1 characters).
void infixOf(TemporaryKind kind, int generation, char* infix) {
    switch (kind) {
        case TemporaryKind::NewFile:
            std::memcpy(infix, kCommonInfix, sizeof kCommonInfix);
            return;
        case TemporaryKind::Backup:
            std::memcpy(infix, kBackupInfix, sizeof kBackupInfix);
            return;
        case TemporaryKind::KeptBackup:
            std::memcpy(infix, kKeptInfix, sizeof kKeptInfix);
            return;
        case TemporaryKind::GenerationCopy:
            std::memcpy(infix, kGenerationInfix, sizeof kGenerationInfix);
            return;
        case TemporaryKind::KeptGeneration:
        case TemporaryKind::MissingGeneration:
            std::memcpy(infix, kCommonInfix, sizeof kCommonInfix - 1);
            infix += sizeof kCommonInfix - 1;
            infix[0] = kind == TemporaryKind::KeptGeneration ? 'o' : 'm';
            infix[1] = static_cast<char>('0' + generation / 10 % 10);
            infix[2] = static_cast<char>('0' + generation % 10);
            infix[3] = '-';
            infix[4] = '\0';
            return;
    }
}

// Six letters or digits spread out from a number that differs from call to
// call.
void makeUniqueText(std::uint64_t seed, char* text) {
    for (std::size_t i = 0; i < kUniqueLength; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        text[i] = kUniqueAlphabet[(seed >> 33) % (sizeof kUniqueAlphabet - 1)];
    }
    text[kUniqueLength] = '\0';
}

// `name` with the kind's infix after it, the start of each of its temporary
// names; false when a temporary name would not fit.
bool temporaryPrefix(const char* name, TemporaryKind kind, int generation, HostPath& prefix) {
    const std::string_view text = name;
    char infixText[kInfixLength + 1];
    infixOf(kind, generation, infixText);
    const std::string_view infix = infixText;
    if (text.size() + kInfixLength + kUniqueLength > HostPath::kMaxLength) return false;
    char* out = prefix.buffer();
    std::memcpy(out, text.data(), text.size());
    std::memcpy(out + text.size(), infix.data(), infix.size());
    out[text.size() + infix.size()] = '\0';
    return true;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether `found` is the unique letters of a temporary name and nothing else.
bool isUniqueText(const char* found) {
    for (std::size_t i = 0; i < kUniqueLength; ++i) {
        if (found[i] == '\0' || std::strchr(kUniqueAlphabet, found[i]) == nullptr) return false;
    }
    return found[kUniqueLength] == '\0';
}

// The kind of the temporary name `found` of the owner whose names start with
// `prefix` (the owner's name and ".twtune-"), and the generation it names;
// false when it is none.
bool parseTemporaryName(const char* found, const HostPath& prefix, TemporaryKind& kind,
                        int& generation) {
    const std::size_t length = std::strlen(prefix.c_str());
    if (std::strncmp(found, prefix.c_str(), length) != 0) return false;
    found += length;
    generation = 0;
    if (isUniqueText(found)) {
        kind = TemporaryKind::NewFile;
        return true;
    }
    const std::size_t rest = kInfixLength - (sizeof kCommonInfix - 1);
    if (std::strlen(found) != rest + kUniqueLength || found[rest - 1] != '-' ||
        !isUniqueText(found + rest)) {
        return false;
    }
    const std::string_view word(found, rest - 1);
    if (word == "bak") {
        kind = TemporaryKind::Backup;
    } else if (word == "old") {
        kind = TemporaryKind::KeptBackup;
    } else if (word == "gen") {
        kind = TemporaryKind::GenerationCopy;
    } else if ((word[0] == 'o' || word[0] == 'm') && isDigit(word[1]) && isDigit(word[2])) {
        kind = word[0] == 'o' ? TemporaryKind::KeptGeneration : TemporaryKind::MissingGeneration;
        generation = (word[1] - '0') * 10 + (word[2] - '0');
        if (generation == 0) return false;
    } else {
        return false;
    }
    return true;
}

// Closes and removes a file that is not wanted.
void abandonPending(PendingFile& pending) {
    pending.file.close();
    pending.directory->removeFile(pending.temporary.c_str());
}

struct TemporarySearch {
    Directory& directory;
    HostPath prefix;  // the owner's name and the infix all kinds start with
    TemporaryVisitor visit;
    void* context;
};

void visitIfTemporary(void* context, const char* found) {
    auto* search = static_cast<TemporarySearch*>(context);
    TemporaryKind kind = TemporaryKind::NewFile;
    int generation = 0;
    if (!parseTemporaryName(found, search->prefix, kind, generation)) return;
    // Only a file of its own: never a directory, nor what a symbolic link
    // of that name leads to.
    const EntryFacts facts = search->directory.entryFacts(found);
    if (facts.kind == FileKind::Regular && !facts.link) {
        search->visit(search->context, found, kind);
    }
}

// A temporary name of the kind `kind` for `name` that is not taken now, in
// `temporary`; `make` tries to make the entry under it and tells whether the
// name was taken.
template <typename Make>
Status makeTemporary(FileSystem& files, Directory& directory, const char* name, TemporaryKind kind,
                     int generation, HostPath& temporary, Make make) {
    if (!temporaryPrefix(name, kind, generation, temporary)) return Status::failure();
    char* unique = temporary.buffer() + std::strlen(temporary.c_str());
    Status status;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        makeUniqueText(files.uniqueNumber(), unique);
        status = make(temporary.c_str());
        // Only a name that someone else holds is worth another try.
        if (status) break;
        const EntryFacts taken = directory.entryFacts(temporary.c_str());
        if (taken.kind == FileKind::Missing && !taken.link) break;
    }
    return status;
}

// Copies the bytes of the open file `in`, from where it stands, into the
// pending file; on failure the pending file is removed.
Status copyInto(File& in, PendingFile& pending) {
    Status status;
    char chunk[kCopyChunk];
    for (;;) {
        const IoResult got = in.read(chunk, sizeof chunk);
        if (!got.ok) status = got.failure;
        if (!got.ok || got.count == 0) break;
        const IoResult put = pending.file.write(chunk, got.count);
        if (!put.ok || put.count != got.count) {
            status = put.ok ? Status::failure() : put.failure;
            break;
        }
    }
    if (!status) abandonPending(pending);
    return status;
}

}  // namespace

Status visitTemporaries(Directory& directory, const char* owner, TemporaryVisitor visit,
                        void* context) {
    TemporarySearch search{directory, {}, visit, context};
    // A name too long for its temporaries has none.
    if (!temporaryPrefix(owner, TemporaryKind::NewFile, 0, search.prefix)) return Status{};
    return directory.listNames(visitIfTemporary, &search);
}

Status startFile(FileSystem& files, Directory& directory, const char* name, TemporaryKind kind,
                 PendingFile& pending, int generation) {
    pending.directory = &directory;
    pending.name = name;
    return makeTemporary(files, directory, name, kind, generation, pending.temporary,
                         [&](const char* temporary) {
                             pending.file = directory.createNew(temporary);
                             return pending.file.failure();
                         });
}

Status writeToFile(PendingFile& pending, const void* bytes, std::size_t count) {
    const IoResult written = pending.file.write(bytes, count);
    if (written.ok && written.count == count) return Status{};
    abandonPending(pending);
    return written.ok ? Status::failure() : written.failure;
}

Status finishFile(PendingFile& pending, const File* attributesOf) {
    const Status given = pending.file.giveAttributes(attributesOf, pending.kept);
    if (!given) {
        abandonPending(pending);
        return given;
    }
    const Status synced = pending.file.sync();
    const Status closed = pending.file.close();
    const Status status = !synced ? synced : closed;
    if (!status) pending.directory->removeFile(pending.temporary.c_str());
    return status;
}

Status placeFile(PendingFile& pending) {
    const Status status = pending.directory->moveFile(pending.temporary.c_str(), pending.name);
    if (!status) pending.directory->removeFile(pending.temporary.c_str());
    return status;
}

Status stageCopy(FileSystem& files, Directory& from, const char* original, Directory& to,
                 const char* owner, HostPath& staged, bool& linked, TemporaryKind kind) {
    bool linksPossible = true;
    linked = false;
    Status status = makeTemporary(files, to, owner, kind, 0, staged, [&](const char* temporary) {
        Status made;
        linksPossible = from.linkFile(original, to, temporary, made) != LinkResult::NotPossible;
        // Where no further name can be made, no other name is worth a try.
        return linksPossible ? made : Status{};
    });
    if (linksPossible) {
        linked = status.ok();
        return status;
    }
    EntryFacts facts;
    File in = from.openExisting(original, facts);
    if (!in) return in.failure();
    PendingFile pending;
    status = startFile(files, to, owner, kind, pending);
    if (status) status = copyInto(in, pending);
    if (status) status = finishFile(pending, &in);
    if (status) staged = pending.temporary;
    return status;
}

Status markKept(Directory& directory, const HostPath& staged, HostPath& kept, int generation) {
    // The same unique letters, after the kept file's infix in place of the
    // staged one's, which is as long.
    const std::string_view name = staged.view();
    const char* stagedInfix = generation == 0 ? kBackupInfix : kGenerationInfix;
    const std::size_t infix = name.rfind(stagedInfix);
    if (infix == std::string_view::npos) return Status::failure();
    char keptInfix[kInfixLength + 1];
    infixOf(generation == 0 ? TemporaryKind::KeptBackup : TemporaryKind::KeptGeneration, generation,
            keptInfix);
    kept = staged;
    std::memcpy(kept.buffer() + infix, keptInfix, kInfixLength);
    return directory.moveFile(staged.c_str(), kept.c_str());
}

int generationOf(const char* name) {
    const std::string_view text = name;
    const std::size_t at = text.size() >= kInfixLength + kUniqueLength
                               ? text.size() - kInfixLength - kUniqueLength
                               : std::string_view::npos;
    if (at == std::string_view::npos) return 0;
    HostPath prefix;
    prefix.assign(text.substr(0, at + sizeof kCommonInfix - 1));
    TemporaryKind kind = TemporaryKind::NewFile;
    int generation = 0;
    return parseTemporaryName(name, prefix, kind, generation) ? generation : 0;
}

Status restoreFile(FileSystem& files, Directory& from, const char* source, Directory& to,
                   const char* target) {
    EntryFacts facts;
    File in = from.openExisting(source, facts);
    if (!in) return in.failure();
    PendingFile pending;
    Status status = startFile(files, to, target, TemporaryKind::NewFile, pending);
    if (status) status = copyInto(in, pending);
    if (status) status = finishFile(pending, &in);
    if (status) status = placeFile(pending);
    if (!status) return status;
    // The flush may well fail again, as it just did for the file this one
    // replaces.  The old file is back in place for everyone who looks now.
    to.sync();
    return Status{};
}

}  // namespace tw
