#include "platform/posix_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "shared/text.h"

namespace tw {

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool hasLowerCase(const char* name) {
    for (; *name != '\0'; ++name) {
        if (isLowerAscii(*name)) return true;
    }
    return false;
}

bool isDotName(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Entries that a typed path chose among several that differ only in case,
// by their whole host paths, for the rest of the process.
constexpr std::size_t kMaxChosen = 8;
NameBuffer chosen[kMaxChosen];
std::size_t chosenCount = 0;

// Gives the component at out[start] the spelling of an entry chosen for it
// before; false when there is none.
bool matchChosenEntry(NameBuffer& out, std::size_t start) {
    const std::size_t length = std::strlen(out);
    for (std::size_t index = 0; index < chosenCount; ++index) {
        const char* entry = chosen[index];
        if (std::strlen(entry) == length && std::memcmp(entry, out, start) == 0 &&
            equalIgnoringCase(entry + start, out + start)) {
            std::memcpy(out + start, entry + start, length - start);
            return true;
        }
    }
    return false;
}

// The entries of out[0, start) that match the component at out[start]
// without regard to case.  Such an entry has the same length, since only
// ASCII letters are folded.
struct EntryMatches {
    int count = 0;
    bool exact = false;  // one of them is spelled exactly as the component
};

// Opens the directory that holds the component at out[start].
DIR* openDirectoryOf(NameBuffer& out, std::size_t start) {
    const char saved = out[start];
    out[start] = '\0';
    DIR* directory = opendir(start == 0 ? "." : out);
    out[start] = saved;
    return directory;
}

// Counts the matching entries and, unless one is spelled exactly so, gives
// the component the spelling of the first.
EntryMatches matchEntries(NameBuffer& out, std::size_t start) {
    EntryMatches matches;
    char* name = out + start;
    const std::size_t size = std::strlen(name);
    char typed[NAME_MAX + 1];
    if (size > NAME_MAX) return matches;  // no entry has so long a name
    std::memcpy(typed, name, size + 1);
    NameBuffer directory;
    std::memcpy(directory, start == 0 ? "." : out, start == 0 ? 1 : start);
    directory[start == 0 ? 1 : start] = '\0';
    visitEntries(directory, [&](int, const char* entry) {
        if (!equalIgnoringCase(entry, typed)) return false;
        if (std::strcmp(entry, typed) == 0) matches.exact = true;
        if (++matches.count == 1) std::memcpy(name, entry, size);
        return false;
    });
    if (matches.exact) std::memcpy(name, typed, size);
    return matches;
}

// Lists the names of the entries that match the component at out[start]
// without regard to case in `list` (`room` bytes), in byte order with ", "
// between them; what does not fit is cut off with "...".  Only a failing run
// needs it, so each name is found with a pass of its own.
void listMatchingEntries(NameBuffer& out, std::size_t start, char* list, std::size_t room) {
    constexpr char kCut[] = "...";
    std::size_t used = 0;
    list[0] = '\0';
    DIR* directory = openDirectoryOf(out, start);
    if (directory == nullptr) return;
    char last[NAME_MAX + 1] = "";
    for (;;) {
        char next[NAME_MAX + 1] = "";
        rewinddir(directory);
        while (const dirent* entry = readdir(directory)) {
            if (equalIgnoringCase(entry->d_name, out + start) &&
                std::strcmp(entry->d_name, last) > 0 &&
                (next[0] == '\0' || std::strcmp(entry->d_name, next) < 0)) {
                std::snprintf(next, sizeof next, "%s", entry->d_name);
            }
        }
        if (next[0] == '\0') break;
        const char* separator = used == 0 ? "" : ", ";
        const std::size_t needed = std::strlen(separator) + std::strlen(next);
        if (used + needed + sizeof kCut > room) {
            std::snprintf(list + used, room - used, "%s", kCut);
            break;
        }
        std::snprintf(list + used, room - used, "%s%s", separator, next);
        used += needed;
        std::memcpy(last, next, sizeof last);
    }
    closedir(directory);
}

// Appends one component to `out`; false when the host path grows too long.
bool appendName(NameBuffer& out, std::size_t& length, const char* name, std::size_t size) {
    if (length > 0 && out[length - 1] != '/') {
        if (length + 1 > HostPath::kMaxLength) return false;
        out[length++] = '/';
    }
    if (length + size > HostPath::kMaxLength) return false;
    std::memcpy(out + length, name, size);
    length += size;
    out[length] = '\0';
    return true;
}

// Appends one component to `out` and gives it the spelling the directory has.
bool appendComponent(NameBuffer& out, std::size_t& length, const char* name, std::size_t size) {
    const std::size_t start = length + (length > 0 && out[length - 1] != '/' ? 1 : 0);
    if (!appendName(out, length, name, size)) return false;
    if (isDotName(out + start) || matchChosenEntry(out, start)) return true;
    struct stat status;
    if (lstat(out, &status) == 0) return true;  // an exact match comes first
    matchEntries(out, start);
    return true;
}

// Calls `append` for each component of a DOS path, building `out`; false as
// soon as one call fails.
template <typename Append>
bool forEachComponent(const char* dosPath, NameBuffer& out, Append append) {
    out[0] = '\0';
    if (dosPath == nullptr || *dosPath == '\0') return false;
    std::size_t length = 0;
    const char* cursor = dosPath;
    if (isSeparator(*cursor)) {
        out[length++] = '/';
        out[length] = '\0';
    }
    while (*cursor != '\0') {
        while (isSeparator(*cursor)) ++cursor;
        if (*cursor == '\0') break;
        const char* start = cursor;
        while (*cursor != '\0' && !isSeparator(*cursor)) ++cursor;
        if (!append(length, start, static_cast<std::size_t>(cursor - start))) return false;
    }
    return true;
}

}  // namespace

bool resolveHostPath(const char* dosPath, NameBuffer& out) {
    // A bare name that names an entry of the current directory exactly is
    // its own host name, unless a spelling was chosen for some name; a run
    // names its setup file so a handful of times.
    const std::size_t bareLength = strnlen(dosPath, HostPath::kMaxLength + 1);
    if (chosenCount == 0 && bareLength != 0 && bareLength <= HostPath::kMaxLength &&
        std::strpbrk(dosPath, "\\/") == nullptr && !isDotName(dosPath)) {
        struct stat status;
        std::memcpy(out, dosPath, bareLength + 1);
        if (lstat(out, &status) == 0) return true;
    }
    const bool resolved = forEachComponent(
        dosPath, out, [&](std::size_t& length, const char* name, std::size_t size) {
            return appendComponent(out, length, name, size);
        });
    if (!resolved) out[0] = '\0';
    return resolved;
}

bool settleTypedPath(const char* typedPath, char* candidates, std::size_t room) {
    if (*typedPath == '\0') return true;  // no name, nothing to settle
    NameBuffer out;
    bool tooLong = false;  // left to the operations on the path to refuse
    return forEachComponent(
        typedPath, out, [&](std::size_t& length, const char* name, std::size_t size) {
            const std::size_t start = length + (length > 0 && out[length - 1] != '/' ? 1 : 0);
            if (tooLong || !appendName(out, length, name, size)) {
                tooLong = true;
                return true;
            }
            if (isDotName(out + start)) return true;
            // A component typed as it is shown, in upper case, that names an
            // entry exactly is the one every later lookup finds first: there
            // is nothing to choose, and no need to read the directory.
            struct stat status;
            if (!hasLowerCase(out + start) && lstat(out, &status) == 0) return true;
            const EntryMatches matches = matchEntries(out, start);
            if (matches.count < 2) return true;
            // Beyond the entries it can keep, a choice is refused, not guessed.
            if (!matches.exact || chosenCount == kMaxChosen) {
                listMatchingEntries(out, start, candidates, room);
                return false;
            }
            std::memcpy(chosen[chosenCount++], out, length + 1);
            return true;
        });
}

bool followLinks(const char* hostPath, NameBuffer& target) {
    const std::size_t pathLength = std::strlen(hostPath);
    if (pathLength > HostPath::kMaxLength) return false;
    std::memcpy(target, hostPath, pathLength + 1);
    // The same bound on links in a row as the kernel's own.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status;
        if (lstat(target, &status) != 0) return errno == ENOENT;
        if (!S_ISLNK(status.st_mode)) return true;
        NameBuffer link;
        const ssize_t got = readlink(target, link, HostPath::kMaxLength);
        if (got <= 0 || static_cast<std::size_t>(got) >= HostPath::kMaxLength) return false;
        const auto linkLength = static_cast<std::size_t>(got);
        link[linkLength] = '\0';
        // A relative link is taken from the directory that holds it.
        const std::size_t keep =
            link[0] == '/' ? 0 : static_cast<std::size_t>(lastComponent(target) - target);
        if (keep + linkLength > HostPath::kMaxLength) return false;
        std::memcpy(target + keep, link, linkLength + 1);
    }
    return false;
}

void directoryOf(const char* hostPath, NameBuffer& directory) {
    const char* name = lastComponent(hostPath);
    std::size_t length = static_cast<std::size_t>(name - hostPath);
    if (length > 1) --length;  // drop the separator, but keep a lone root "/"
    if (length == 0) {
        std::memcpy(directory, ".", 2);
        return;
    }
    std::memcpy(directory, hostPath, length);
    directory[length] = '\0';
}

const char* lastComponent(const char* hostPath) {
    const char* slash = std::strrchr(hostPath, '/');
    return slash == nullptr ? hostPath : slash + 1;
}

}  // namespace tw
