#include "setup/load_setup.h"

#include <cstring>

#include "shared/fail.h"
#include "shared/print.h"

namespace tw {

void loadSetup(Console& console, FileSystem& files, SetupImage& image, const char* path,
               const HostPath& host) {
    printOut(console, "Reading file %s\n", path);
    readSetupFile(files, image, path, host);
}

void readSetupFile(FileSystem& files, SetupImage& image, const char* path, const HostPath& host) {
    File file = files.openExisting(host);
    if (!file) failBecause(files, host, file.failure(), "Can't open: %s\n", path);
    std::uint32_t length = 0;
    if (!file.length(length) || length != kSetupSize) {
        fail("Invalid setup file length: %s\n", path);
    }
    // A short read leaves the rest of the image zero; the checks report it.
    IoResult read = file.read(image.bytes, kSetupSize);
    file.close();
    if (read.count < kSetupSize) std::memset(image.bytes + read.count, 0, kSetupSize - read.count);
    if (!read.ok)
        failBecause(files, host, Status::failure(read.hostError), "Can't read: %s\n", path);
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
