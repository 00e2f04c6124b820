#include "setup/held_setup.h"

#include "shared/fail.h"

namespace tw {

bool HeldSetup::stillNamed() {
    const EntryFacts now = directory().entryFacts(fileName.c_str());
    return now.kind == FileKind::Regular && !now.link && now.identity == facts.identity;
}

void HeldSetup::reopen() {
    file = directory().openExisting(fileName.c_str(), facts);
    openFailure = file.failure();
}

namespace {

[[noreturn]] void failToLocate(FileSystem& files, const char* path, const HostPath& host,
                               const Status& status) {
    // Only what cannot be looked at (a loop of links, a directory not to be
    // searched) has a reason; a name simply missing has none.
    if (!status.hasReason() || files.kindOf(host) == FileKind::Missing) {
        fail("Can't locate setup file %s\a\n", path);
    }
    failBecause(host, status, "Can't locate setup file %s\a\n", path);
}

}  // namespace

void holdSetupFile(FileSystem& files, const char* path, const HostPath& host, HeldSetup& held) {
    Status status;
    held.pathDirectory = files.holdDirectory(host, held.pathName, status);
    if (!held.pathDirectory) failToLocate(files, path, host, status);
    held.fileName = held.pathName;
    held.pathHost = host;
    held.fileHost = host;
    held.file = held.pathDirectory->openExisting(held.pathName.c_str(), held.facts);
    if (held.file) return;
    held.openFailure = held.file.failure();
    EntryFacts entry = held.pathDirectory->entryFacts(held.pathName.c_str());
    if (entry.link) {
        // The file a symbolic link leads to is the one read and replaced; the
        // link stays as it is.
        status = files.finalPath(host, held.fileHost);
        if (status) held.fileDirectory = files.holdDirectory(held.fileHost, held.fileName, status);
        if (!status || !held.fileDirectory) failToLocate(files, path, host, status);
        held.reopen();
        if (held.file) return;
        entry = held.fileDirectory->entryFacts(held.fileName.c_str());
    }
    if (entry.kind == FileKind::Missing) failToLocate(files, path, host, held.openFailure);
}

}  // namespace tw
