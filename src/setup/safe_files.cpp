#include "setup/safe_files.h"

#include <cstring>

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
bool temporaryPrefix(const char* name, HostPathText& prefix) {
    const std::size_t length = std::strlen(name);
    if (length + kInfixLength + kUniqueLength > kMaxHostPath) return false;
    std::memcpy(prefix, name, length);
    std::memcpy(prefix + length, kTemporaryInfix, kInfixLength + 1);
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
    Platform& platform;
    const char* prefix;
};

void removeIfStale(void* context, const char* host) {
    auto* search = static_cast<StaleSearch*>(context);
    if (isTemporaryName(host, search->prefix)) search->platform.removeFile(host);
}

// Removes the temporary files of `name` that killed runs left.  Only a run
// that holds the update lock creates one, and the caller holds it now, so
// every one found is stale.  What cannot be removed stays.
void removeStaleTemporaries(Platform& platform, const char* name) {
    HostPathText prefix;
    if (!temporaryPrefix(name, prefix)) return;
    StaleSearch search{platform, prefix};
    platform.listFiles(prefix, removeIfStale, &search);
}

File createTemporary(Platform& platform, const char* name, HostPathText& temporary) {
    if (!temporaryPrefix(name, temporary)) return File{};
    char* unique = temporary + std::strlen(temporary);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        makeUniqueText(platform.uniqueNumber(), unique);
        const File file = platform.createNew(temporary);
        if (file) return file;
        // Only a name that someone else holds is worth another try.
        if (platform.kindOf(temporary) == FileKind::Missing) break;
    }
    return File{};
}

// Copies the bytes of the file `source` into the pending file; on failure the
// pending file is removed.
bool copyInto(Platform& platform, const char* source, PendingFile& pending) {
    const File in = platform.openExisting(source);
    bool copied = static_cast<bool>(in);
    char chunk[kCopyChunk];
    while (copied) {
        const IoResult got = platform.readBytes(in, chunk, sizeof chunk);
        if (!got.ok || got.count == 0) {
            copied = got.ok;
            break;
        }
        const IoResult put = platform.writeBytes(pending.file, chunk, got.count);
        copied = put.ok && put.count == got.count;
    }
    if (in) platform.closeFile(in);
    if (!copied) abandonFile(platform, pending);
    return copied;
}

}  // namespace

bool startFile(Platform& platform, const char* name, const char* attributesOf, bool removeStale,
               PendingFile& pending) {
    if (removeStale) removeStaleTemporaries(platform, name);
    pending.name = name;
    pending.file = createTemporary(platform, name, pending.temporary);
    if (!pending.file) return false;
    if (platform.giveAttributes(pending.file, attributesOf)) return true;
    abandonFile(platform, pending);
    return false;
}

bool writeToFile(Platform& platform, PendingFile& pending, const void* bytes, std::size_t count) {
    const IoResult written = platform.writeBytes(pending.file, bytes, count);
    if (written.ok && written.count == count) return true;
    abandonFile(platform, pending);
    return false;
}

bool finishFile(Platform& platform, PendingFile& pending, bool replace) {
    const bool synced = platform.syncFile(pending.file);
    const bool closed = platform.closeFile(pending.file);
    pending.file = File{};
    if (synced && closed && platform.moveFile(pending.temporary, pending.name, replace)) {
        return true;
    }
    platform.removeFile(pending.temporary);
    return false;
}

void abandonFile(Platform& platform, PendingFile& pending) {
    if (pending.file) platform.closeFile(pending.file);
    pending.file = File{};
    platform.removeFile(pending.temporary);
}

bool keepCopy(Platform& platform, const char* original, const char* copy, bool removeStale) {
    const LinkResult linked = platform.linkFile(original, copy);
    if (linked == LinkResult::Failed) return false;
    if (linked == LinkResult::NotPossible) {
        PendingFile pending;
        if (!startFile(platform, copy, original, removeStale, pending) ||
            !copyInto(platform, original, pending) || !finishFile(platform, pending, false)) {
            return false;
        }
    }
    if (platform.syncDirectory(copy)) return true;
    platform.removeFile(copy);
    return false;
}

bool restoreFile(Platform& platform, const char* source, const char* target) {
    PendingFile pending;
    if (!startFile(platform, target, source, false, pending) ||
        !copyInto(platform, source, pending) || !finishFile(platform, pending, true)) {
        return false;
    }
    // The flush may well fail again, as it just did for the file this one
    // replaces.  The old file is back in place for everyone who looks now.
    platform.syncDirectory(target);
    return true;
}

}  // namespace tw
