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

struct StaleSearch {
    FileSystem& files;
    const char* prefix;
};

void removeIfStale(void* context, const HostPath& found) {
    auto* search = static_cast<StaleSearch*>(context);
    if (isTemporaryName(found.c_str(), search->prefix)) {
        search->files.removeFile(found, Removal::AnyFile);
    }
}

// Removes the temporary files of `name` that killed runs left.  Only a run
// that holds the update lock creates one, and the caller holds it now, so
// every one found is stale.  What cannot be removed stays.
void removeStaleTemporaries(FileSystem& files, const HostPath& name) {
    HostPath prefix;
    if (!temporaryPrefix(name, prefix)) return;
    StaleSearch search{files, prefix.c_str()};
    files.listFiles(prefix, removeIfStale, &search);
}

File createTemporary(FileSystem& files, const HostPath& name, HostPath& temporary) {
    if (!temporaryPrefix(name, temporary)) return File{};
    char* unique = temporary.buffer() + std::strlen(temporary.c_str());
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        makeUniqueText(files.uniqueNumber(), unique);
        File file = files.createNew(temporary);
        if (file) return file;
        // Only a name that someone else holds is worth another try.
        if (files.kindOf(temporary) == FileKind::Missing) break;
    }
    return File{};
}

// Copies the bytes of the file `source` into the pending file; on failure the
// pending file is removed.
bool copyInto(FileSystem& files, const HostPath& source, PendingFile& pending) {
    File in = files.openExisting(source);
    bool copied = static_cast<bool>(in);
    char chunk[kCopyChunk];
    while (copied) {
        const IoResult got = in.read(chunk, sizeof chunk);
        if (!got.ok || got.count == 0) {
            copied = got.ok;
            break;
        }
        const IoResult put = pending.file.write(chunk, got.count);
        copied = put.ok && put.count == got.count;
    }
    if (!copied) abandonFile(files, pending);
    return copied;
}

}  // namespace

bool startFile(FileSystem& files, const HostPath& name, const HostPath* attributesOf,
               bool removeStale, PendingFile& pending) {
    if (removeStale) removeStaleTemporaries(files, name);
    pending.name = &name;
    pending.file = createTemporary(files, name, pending.temporary);
    if (!pending.file) return false;
    if (pending.file.giveAttributes(attributesOf)) return true;
    abandonFile(files, pending);
    return false;
}

bool writeToFile(FileSystem& files, PendingFile& pending, const void* bytes, std::size_t count) {
    const IoResult written = pending.file.write(bytes, count);
    if (written.ok && written.count == count) return true;
    abandonFile(files, pending);
    return false;
}

bool finishFile(FileSystem& files, PendingFile& pending, bool replace) {
    const bool synced = pending.file.sync().ok();
    const bool closed = pending.file.close().ok();
    if (synced && closed && files.moveFile(pending.temporary, *pending.name, replace)) {
        return true;
    }
    files.removeFile(pending.temporary, Removal::AnyFile);
    return false;
}

void abandonFile(FileSystem& files, PendingFile& pending) {
    pending.file.close();
    files.removeFile(pending.temporary, Removal::AnyFile);
}

bool keepCopy(FileSystem& files, const HostPath& original, const HostPath& copy, bool removeStale) {
    Status linkStatus;
    const LinkResult linked = files.linkFile(original, copy, linkStatus);
    if (linked == LinkResult::Failed) return false;
    if (linked == LinkResult::NotPossible) {
        PendingFile pending;
        if (!startFile(files, copy, &original, removeStale, pending) ||
            !copyInto(files, original, pending) || !finishFile(files, pending, false)) {
            return false;
        }
    }
    if (files.syncDirectory(copy)) return true;
    files.removeFile(copy, Removal::AnyFile);
    return false;
}

bool restoreFile(FileSystem& files, const HostPath& source, const HostPath& target) {
    PendingFile pending;
    if (!startFile(files, target, &source, false, pending) || !copyInto(files, source, pending) ||
        !finishFile(files, pending, true)) {
        return false;
    }
    // The flush may well fail again, as it just did for the file this one
    // replaces.  The old file is back in place for everyone who looks now.
    files.syncDirectory(target);
    return true;
}

}  // namespace tw
