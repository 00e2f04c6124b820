#include "setup/safe_files.h"

#include <cstring>
#include <string_view>

namespace tw {
namespace {

constexpr char kBackupInfix[] = ".twtune-bak-";
constexpr char kKeptInfix[] = ".twtune-old-";
static_assert(sizeof kBackupInfix == sizeof kKeptInfix, "a staged copy is renamed in place");

const char* infixOf(TemporaryKind kind) {
    switch (kind) {
        case TemporaryKind::Backup:
            return kBackupInfix;
        case TemporaryKind::KeptBackup:
            return kKeptInfix;
        case TemporaryKind::NewFile:
            break;
    }
    return ".twtune-";
}
constexpr std::size_t kUniqueLength = 6;
constexpr char kUniqueAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kCreateAttempts = 100;
constexpr std::size_t kCopyChunk = 16384;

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
bool temporaryPrefix(const char* name, TemporaryKind kind, HostPath& prefix) {
    const std::string_view text = name;
    const std::string_view infix = infixOf(kind);
    if (text.size() + infix.size() + kUniqueLength > HostPath::kMaxLength) return false;
    char* out = prefix.buffer();
    std::memcpy(out, text.data(), text.size());
    std::memcpy(out + text.size(), infix.data(), infix.size());
    out[text.size() + infix.size()] = '\0';
    return true;
}

// Whether `found` is a temporary name made from the prefix `prefix`.
bool isTemporaryName(const char* found, const HostPath& prefix) {
    const std::size_t length = std::strlen(prefix.c_str());
    if (std::strncmp(found, prefix.c_str(), length) != 0) return false;
    found += length;
    for (std::size_t i = 0; i < kUniqueLength; ++i) {
        if (found[i] == '\0' || std::strchr(kUniqueAlphabet, found[i]) == nullptr) return false;
    }
    return found[kUniqueLength] == '\0';
}

// Closes and removes a file that is not wanted.
void abandonPending(PendingFile& pending) {
    pending.file.close();
    pending.directory->removeFile(pending.temporary.c_str());
}

constexpr TemporaryKind kKinds[] = {TemporaryKind::NewFile, TemporaryKind::Backup,
                                    TemporaryKind::KeptBackup};

struct TemporarySearch {
    Directory& directory;
    HostPath prefixes[3];  // of each of kKinds
    TemporaryVisitor visit;
    void* context;
};

void visitIfTemporary(void* context, const char* found) {
    auto* search = static_cast<TemporarySearch*>(context);
    std::size_t kind = 0;
    while (kind < 3 && !isTemporaryName(found, search->prefixes[kind])) ++kind;
    if (kind == 3) return;
    // Only a file of its own: never a directory, nor what a symbolic link
    // of that name leads to.
    const EntryFacts facts = search->directory.entryFacts(found);
    if (facts.kind == FileKind::Regular && !facts.link) {
        search->visit(search->context, found, kKinds[kind]);
    }
}

// A temporary name of the kind `kind` for `name` that is not taken now, in
// `temporary`; `make` tries to make the entry under it and tells whether the
// name was taken.
template <typename Make>
Status makeTemporary(FileSystem& files, Directory& directory, const char* name, TemporaryKind kind,
                     HostPath& temporary, Make make) {
    if (!temporaryPrefix(name, kind, temporary)) return Status::failure();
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
    for (std::size_t kind = 0; kind < 3; ++kind) {
        if (!temporaryPrefix(owner, kKinds[kind], search.prefixes[kind])) return Status{};
    }
    return directory.listNames(visitIfTemporary, &search);
}

Status startFile(FileSystem& files, Directory& directory, const char* name, TemporaryKind kind,
                 PendingFile& pending) {
    pending.directory = &directory;
    pending.name = name;
    return makeTemporary(files, directory, name, kind, pending.temporary,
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
                 const char* owner, HostPath& staged, bool& linked) {
    bool linksPossible = true;
    linked = false;
    Status status =
        makeTemporary(files, to, owner, TemporaryKind::Backup, staged, [&](const char* temporary) {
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
    status = startFile(files, to, owner, TemporaryKind::Backup, pending);
    if (status) status = copyInto(in, pending);
    if (status) status = finishFile(pending, &in);
    if (status) staged = pending.temporary;
    return status;
}

Status markKept(Directory& directory, const HostPath& staged, HostPath& kept) {
    // The same unique letters, after the kept backup's infix in place of the
    // staged one's, which is as long.
    const std::string_view name = staged.view();
    const std::size_t infix = name.rfind(kBackupInfix);
    if (infix == std::string_view::npos) return Status::failure();
    kept = staged;
    std::memcpy(kept.buffer() + infix, kKeptInfix, sizeof kKeptInfix - 1);
    return directory.moveFile(staged.c_str(), kept.c_str());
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
