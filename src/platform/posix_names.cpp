#include "platform/posix_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tw {

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

char foldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(const char* first, const char* second) {
    for (; *first != '\0' && *second != '\0'; ++first, ++second) {
        if (foldCase(*first) != foldCase(*second)) return false;
    }
    return *first == *second;
}

bool isDotName(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Replaces the component at out[start] with the spelling of the first entry of
// its directory that matches it without regard to case.  Such an entry has the
// same length, since only ASCII letters are folded.
void matchEntryIgnoringCase(HostPath& out, std::size_t start) {
    char* name = out + start;
    HostPath directory;
    std::memcpy(directory, start == 0 ? "." : out, start == 0 ? 1 : start);
    directory[start == 0 ? 1 : start] = '\0';
    visitEntries(directory, [name](int, const char* entry) {
        if (!equalIgnoringCase(entry, name)) return false;
        std::memcpy(name, entry, std::strlen(name));
        return true;
    });
}

// Appends one component to `out` and gives it the spelling the directory has.
bool appendComponent(HostPath& out, std::size_t& length, const char* name, std::size_t size) {
    if (length > 0 && out[length - 1] != '/') {
        if (length + 1 > kMaxHostPath) return false;
        out[length++] = '/';
    }
    if (length + size > kMaxHostPath) return false;
    const std::size_t start = length;
    std::memcpy(out + start, name, size);
    length += size;
    out[length] = '\0';
    if (isDotName(out + start)) return true;
    struct stat status;
    if (lstat(out, &status) == 0) return true;  // an exact match comes first
    matchEntryIgnoringCase(out, start);
    return true;
}

}  // namespace

bool resolveHostPath(const char* dosPath, HostPath& out) {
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
        if (!appendComponent(out, length, start, static_cast<std::size_t>(cursor - start))) {
            out[0] = '\0';
            return false;
        }
    }
    return true;
}

bool followLinks(const char* hostPath, HostPath& target) {
    const std::size_t pathLength = std::strlen(hostPath);
    if (pathLength > kMaxHostPath) return false;
    std::memcpy(target, hostPath, pathLength + 1);
    // The same bound on links in a row as the kernel's own.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status;
        if (lstat(target, &status) != 0) return errno == ENOENT;
        if (!S_ISLNK(status.st_mode)) return true;
        HostPath link;
        const ssize_t got = readlink(target, link, kMaxHostPath);
        if (got <= 0 || static_cast<std::size_t>(got) >= kMaxHostPath) return false;
        const auto linkLength = static_cast<std::size_t>(got);
        link[linkLength] = '\0';
        // A relative link is taken from the directory that holds it.
        const std::size_t keep =
            link[0] == '/' ? 0 : static_cast<std::size_t>(lastComponent(target) - target);
        if (keep + linkLength > kMaxHostPath) return false;
        std::memcpy(target + keep, link, linkLength + 1);
    }
    return false;
}

void directoryOf(const char* hostPath, HostPath& directory) {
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
