#include "setup/safe_files.h"

#include <cstring>
#include <string_view>

namespace tw {
namespace {

constexpr char kTemporaryInfix[] = ".twtune-";
constexpr std::size_t kInfixLength = sizeof kTemporaryInfix - 1;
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

// `name` with the infix after it, the start of each of its temporary names;
// false when a temporary name would not fit.
bool temporaryPrefix(const HostPath& name, HostPath& prefix) {
    const std::string_view text = name.view();
    if (text.size() + kInfixLength + kUniqueLength > HostPath::kMaxLength) return false;
    char* out = prefix.buffer();
    std::memcpy(out, text.data(), text.size());
    std::memcpy(out + text.size(), kTemporaryInfix, kInfixLength + 1);
    return true;
}

// Whether `host` is a temporary name that startFile gives to a file of the
// name that the prefix `prefix` was made from.
bool isTemporaryName(const char* host, const char* prefix) {
    const std::size_t length = std::strlen(prefix);
    if (std::strncmp(host, prefix, length) != 0) return false;
    host += length;
    for (std::size_t i = 0; i < kUniqueLength; ++i) {
        if (host[i] == '\0' || std::strchr(kUniqueAlphabet, host[i]) == nullptr) return false;
    }
    return host[kUniqueLength] == '\0';
}

// Closes and removes a file that is not wanted.
void abandonPending(FileSystem& files, PendingFile& pending) {
    pending.file.close();
    files.removeFile(pending.temporary);
}

struct StaleSearch {
    FileSystem& files;
    const char* prefix;
};

void removeIfStale(void* context, const HostPath& found) {
    auto* search = static_cast<StaleSearch*>(context);
    if (isTemporaryName(found.c_str(), search->prefix)) {
        search->files.removeFile(found);
    }
}

// A temporary name of `name` that is not taken now, in `temporary`; `make`
// tries to make the entry under it and tells whether the name was taken.
template <typename Make>
Status makeTemporary(FileSystem& files, const HostPath& name, HostPath& temporary, Make make) {
    if (!temporaryPrefix(name, temporary)) return Status::failure(0);
    char* unique = temporary.buffer() + std::strlen(temporary.c_str());
    Status status;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        makeUniqueText(files.uniqueNumber(), unique);
        status = make(temporary);
        // Only a name that someone else holds is worth another try.
        if (status || files.kindOf(temporary) == FileKind::Missing) break;
    }
    return status;
}

// Copies the bytes of the file `source` into the pending file; on failure the
// pending file is removed.
Status copyInto(FileSystem& files, const HostPath& source, PendingFile& pending) {
    File in = files.openExisting(source);
    Status status = in.failure();
    char chunk[kCopyChunk];
    while (in) {
        const IoResult got = in.read(chunk, sizeof chunk);
        if (!got.ok) status = Status::failure(got.hostError);
        if (!got.ok || got.count == 0) break;
        const IoResult put = pending.file.write(chunk, got.count);
        if (!put.ok || put.count != got.count) {
            status = Status::failure(put.hostError);
            break;
        }
    }
    if (!status) abandonPending(files, pending);
    return status;
}

}  // namespace

void removeStaleTemporaries(FileSystem& files, const HostPath& name) {
    HostPath prefix;
    if (!temporaryPrefix(name, prefix)) return;
    StaleSearch search{files, prefix.c_str()};
    files.listFiles(prefix, removeIfStale, &search);
}

Status startFile(FileSystem& files, const HostPath& name, const HostPath* attributesOf,
                 PendingFile& pending) {
    pending.name = &name;
    Status status = makeTemporary(files, name, pending.temporary, [&](const HostPath& temporary) {
        pending.file = files.createNew(temporary);
        return pending.file.failure();
    });
    if (!status) return status;
    status = pending.file.giveAttributes(attributesOf);
    if (!status) abandonPending(files, pending);
    return status;
}

Status writeToFile(FileSystem& files, PendingFile& pending, const void* bytes, std::size_t count) {
    const IoResult written = pending.file.write(bytes, count);
    if (written.ok && written.count == count) return Status{};
    abandonPending(files, pending);
    return Status::failure(written.hostError);
}

Status flushFile(FileSystem& files, PendingFile& pending) {
    const Status synced = pending.file.sync();
    const Status closed = pending.file.close();
    const Status status = !synced ? synced : closed;
    if (!status) files.removeFile(pending.temporary);
    return status;
}

Status placeFile(FileSystem& files, PendingFile& pending) {
    const Status status = files.moveFile(pending.temporary, *pending.name, true);
    if (!status) files.removeFile(pending.temporary);
    return status;
}

Status stageCopy(FileSystem& files, const HostPath& original, const HostPath& name,
                 HostPath& staged) {
    bool linksPossible = true;
    Status status = makeTemporary(files, name, staged, [&](const HostPath& temporary) {
        Status linked;
        linksPossible = files.linkFile(original, temporary, linked) != LinkResult::NotPossible;
        // Where no further name can be made, no other name is worth a try.
        return linksPossible ? linked : Status{};
    });
    if (linksPossible) return status;
    PendingFile pending;
    status = startFile(files, name, &original, pending);
    if (status) status = copyInto(files, original, pending);
    if (status) status = flushFile(files, pending);
    if (status) staged = pending.temporary;
    return status;
}

Status restoreFile(FileSystem& files, const HostPath& source, const HostPath& target) {
    PendingFile pending;
    Status status = startFile(files, target, &source, pending);
    if (status) status = copyInto(files, source, pending);
    if (status) status = flushFile(files, pending);
    if (status) status = placeFile(files, pending);
    if (!status) return status;
    // The flush may well fail again, as it just did for the file this one
    // replaces.  The old file is back in place for everyone who looks now.
    files.syncDirectory(target);
    return Status{};
}

}  // namespace tw
