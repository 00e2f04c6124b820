// Arbitrary bytes checksummed by both paths, which must agree: from a
// register taken from the first four bytes, over the rest of the input and
// over every start within its first block, so that every alignment and
// every length left over after the folding is met.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz_support.h"
#include "setup/setup_crc.h"

namespace tw {
namespace {

constexpr std::size_t kStarts = 16;

void comparePaths(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = kCrcPreset;
    if (size >= 4) {
        crc = static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
              static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
        data += 4;
        size -= 4;
    }
    for (std::size_t start = 0; start < kStarts && start <= size; ++start) {
        require(continueCrcBy(CrcPath::CarrylessMultiply, crc, data + start, size - start) ==
                    continueCrcBy(CrcPath::Table, crc, data + start, size - start),
                "both checksum paths give the same register");
    }
}

}  // namespace
}  // namespace tw

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!tw::crcPathAvailable(tw::CrcPath::CarrylessMultiply)) {
        static bool told = false;
        if (!told) std::fprintf(stderr, "no carry-less multiply here: nothing to compare\n");
        told = true;
        return 0;
    }
    tw::comparePaths(data, size);
    return 0;
}
