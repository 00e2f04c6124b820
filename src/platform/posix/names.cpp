#include "platform/posix/names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tw {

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
