// An arbitrary file loaded as the setup file and verified.  Whether it passes
// and the failure it meets are foretold from the bytes alone, with a checksum
// computed here one bit at a time, independently of the tool's own.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "memory_platform.h"
#include "setup/held_setup.h"
#include "setup/load_setup.h"
#include "shared/fail.h"

namespace tw {
namespace {

// The reflected CRC-32 with its register starting at all ones and returned without the usual final
// inversion: "123456789" gives 340BC6D9h, not CBF43926h, and no bytes give FFFFFFFFh.
std::uint32_t bitwiseCrc(const std::uint8_t* bytes, std::size_t length) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t index = 0; index < length; ++index) {
        crc ^= bytes[index];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

// Low byte first: 78 56 34 12 reads as 12345678h. Four readable bytes are needed.
std::uint32_t storedAt(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The message loading and verifying this file must end with; empty for none.
std::string expectedFailure(const std::uint8_t* bytes, std::size_t size) {
    // The length comes first because every fixed offset below relies on it. The order of the tests
    // also decides which message a file with several faults gets.
    if (size != 14699) return "Invalid setup file length: SETUP.TW\n";
    // Five bytes take in the literal's NUL, so the byte after "ZiBo" must be zero.
    if (std::memcmp(bytes, "ZiBo", 5) != 0) return "Invalid setup file signature\a\n";
    if (bytes[5] != 0x00 || bytes[6] != 0x01) return "Invalid setup file revision\a\n";
    // The data starts after signature, revision and stored checksum (5 + 2 + 4 = 11) and ends at
    // 11 + 14684 = 14695, where the file's own checksum fills the last four bytes.
    const std::uint32_t dataCrc = bitwiseCrc(bytes + 11, 14684);
    // This one also covers the header, with the data checksum stored in it.
    const std::uint32_t fileCrc = bitwiseCrc(bytes, 14695);
    const std::uint32_t storedData = storedAt(bytes + 7);
    const std::uint32_t storedFile = storedAt(bytes + 14695);
    if (storedData == dataCrc && storedFile == fileCrc) return "";
    char message[128];
    // Each pair is the stored value, then the computed one in brackets; both pairs are told even
    // if only one differs.
    std::snprintf(message, sizeof message,
                  "Setup file integrity lost: %08lXh (%08lXh), %08lXh (%08lXh)\a\n",
                  static_cast<unsigned long>(storedData), static_cast<unsigned long>(dataCrc),
                  static_cast<unsigned long>(storedFile), static_cast<unsigned long>(fileCrc));
    return message;
}

void loadAndVerify(const std::uint8_t* data, std::size_t size) {
    MemoryPlatform platform;
    platform.addFile("SETUP.TW", std::string(reinterpret_cast<const char*>(data), size));
    SetupImage image;
    std::string failure;
    try {
        HeldSetup held;
        holdSetupFile(platform, "SETUP.TW", hostPath("SETUP.TW"), held);
        loadSetup(platform, image, "SETUP.TW", held);
        // Reached only when loading has not thrown, so a file of the wrong size that loads is
        // caught here.
        require(size == kSetupSize, "only a file of the setup size loads");
        require(std::memcmp(image.bytes, data, kSetupSize) == 0,
                "the image holds the file's bytes");
        verifySetup(image);
    } catch (const Failure& caught) {
        failure = caught.message;
    }
    // If nothing was thrown, failure is still empty, which is what expectedFailure returns for a
    // good file.
    require(failure == expectedFailure(data, size), "the file passes or fails as its bytes say");
    // This holds for failing files too, so the line must be out before even a wrong length is
    // refused.
    require(platform.out == "Reading file SETUP.TW\n", "loading says what it reads, nothing more");
    require(platform.contents("SETUP.TW") == std::string(reinterpret_cast<const char*>(data), size),
            "the file itself is left alone");
}

}  // namespace
}  // namespace tw

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input is a case as well: expectedFailure returns at its length test without
    // touching the bytes.
    tw::loadAndVerify(data, size);
    return 0;
}
