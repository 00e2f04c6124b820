#include "shared/file_system.h"

namespace tw {

bool FileSystem::isFurtherName(const HostPath& path, const HostPath& other) {
    HostPath target;
    if (!finalPath(path, target)) return false;
    // `other` is a regular file of its own, not a symbolic link: no chain of
    // links from `path` passes through it.
    const EntryFacts name = entryFacts(other);
    if (name.kind != FileKind::Regular || name.link) return false;
    // One file with more than one name, reached through two of its entries.
    return sameFile(target, other) && entryFacts(target).names >= 2 && !sameEntry(target, other);
}

}  // namespace tw
