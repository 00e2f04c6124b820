#include "setup/load_setup.h"

#include <cstring>

#include "setup/backup_name.h"
#include "shared/fail.h"
#include "shared/print.h"

namespace tw {

namespace {

// How often a setup file replaced while it is read is opened again.
constexpr int kMaxReopens = 5;

}  // namespace

void loadSetup(Console& console, SetupImage& image, const char* path, HeldSetup& held) {
    printOut(console, "Reading file %s\n", path);
    readSetupFile(image, path, held);
}

void readSetupFile(SetupImage& image, const char* path, HeldSetup& held) {
    IoResult read;
    // A host that reads a held file by its name again for each read (Windows)
    // fails the read where another run's save has put a new file in its place
    // since it was opened: the new file is then the setup file, and is read.
    for (int reopened = 0;; ++reopened) {
        if (!held.file) failBecause(held.fileHost, held.openFailure, "Can't open: %s\n", path);
        if (held.facts.size != kSetupSize) fail("Invalid setup file length: %s\n", path);
        read = held.file.read(image.bytes, kSetupSize);
        if (read.ok || reopened == kMaxReopens || held.stillNamed()) break;
        held.reopen();
    }
    // A short read leaves the rest of the image zero; the checks report it.
    if (read.count < kSetupSize) std::memset(image.bytes + read.count, 0, kSetupSize - read.count);
    if (!read.ok) {
        failBecause(held.fileHost, read.failure, "Can't read: %s\n", path);
    }
}

void readBackupFile(SetupImage& image, const char* path, HeldSetup& held, const HostPath& name) {
    HostPath host;
    hostPathBeside(held, name, host);
    EntryFacts facts = held.pathDirectory->entryFacts(name.c_str());
    if (facts.kind == FileKind::Missing && !facts.link) {
        fail("Can't locate backup file %s\a\n", path);
    }
    File file = held.pathDirectory->openExisting(name.c_str(), facts);
    if (!file) failBecause(host, file.failure(), "Can't open: %s\n", path);
    if (facts.size != kSetupSize) fail("Invalid setup file length: %s\n", path);
    IoResult read = file.read(image.bytes, kSetupSize);
    if (read.count < kSetupSize) std::memset(image.bytes + read.count, 0, kSetupSize - read.count);
    if (!read.ok) failBecause(host, read.failure, "Can't read: %s\n", path);
}

void verifySetup(const SetupImage& image) {
    const std::uint8_t* bytes = image.bytes;
    if (std::memcmp(bytes + kSignatureOffset, kSignature, kSignatureSize) != 0) {
        fail("Invalid setup file signature\a\n");
    }
    unsigned revision =
        static_cast<unsigned>(bytes[kRevisionOffset] | bytes[kRevisionOffset + 1] << 8);
    if (revision != kRevision) fail("Invalid setup file revision\a\n");
    std::uint32_t dataCrc = setupCrc(bytes + kDataOffset, kDataSize);
    std::uint32_t fileCrc = fileCrcFromDataCrc(bytes, dataCrc);
    std::uint32_t storedDataCrc = readLe32(bytes + kDataCrcOffset);
    std::uint32_t storedFileCrc = readLe32(bytes + kFileCrcOffset);
    if (storedDataCrc != dataCrc || storedFileCrc != fileCrc) {
        fail("Setup file integrity lost: %08lXh (%08lXh), %08lXh (%08lXh)\a\n",
             static_cast<unsigned long>(storedDataCrc), static_cast<unsigned long>(dataCrc),
             static_cast<unsigned long>(storedFileCrc), static_cast<unsigned long>(fileCrc));
    }
}

}  // namespace tw
