// Arbitrary bytes checksummed by the table and by every faster path that this
// processor offers, which must all agree: from a register taken from the
// first four bytes, over the rest of the input and over every start within
// its first block, so that every alignment and every length left over after
// the folding or the word steps is met.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz_support.h"
#include "setup/setup_crc.h"

namespace tw {
namespace {

constexpr std::size_t kStarts = 16;

void comparePaths(CrcPath path, const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = kCrcPreset;
    if (size >= 4) {
        crc = static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
              static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
        data += 4;
        size -= 4;
    }
    for (std::size_t start = 0; start < kStarts && start <= size; ++start) {
        require(continueCrcBy(path, crc, data + start, size - start) ==
                    continueCrcBy(CrcPath::Table, crc, data + start, size - start),
                "every checksum path gives the table's register");
    }
}

}  // namespace
}  // namespace tw

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bool compared = false;
    for (const tw::CrcPath path : tw::kCrcPaths) {
        if (path == tw::CrcPath::Table || !tw::crcPathAvailable(path)) continue;
        tw::comparePaths(path, data, size);
        compared = true;
    }
    if (!compared) {
        static bool told = false;
        if (!told)
            std::fprintf(stderr, "no checksum path beyond the table here: nothing to compare\n");
        told = true;
    }
    return 0;
}
