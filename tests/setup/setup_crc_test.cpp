#include "setup/setup_crc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "setup/setup_image.h"
#include "setup_builder.h"

namespace tw {
namespace {

// The paths beyond the table that this build and processor offer.
std::vector<CrcPath> fasterPaths() {
    std::vector<CrcPath> paths;
    for (const CrcPath path : kCrcPaths) {
        if (path != CrcPath::Table && crcPathAvailable(path)) paths.push_back(path);
    }
    return paths;
}

// Every length up to a few strides of the folding path, from every alignment
// of a 16-byte block, from three different registers.
TEST(CrcPaths, AgreeOnEveryLengthAndAlignment) {
    const std::vector<CrcPath> paths = fasterPaths();
    if (paths.empty()) GTEST_SKIP() << "this processor offers no path beyond the table";
    std::mt19937 random(2026);
    std::vector<std::uint8_t> bytes(16 + 400);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    for (const CrcPath path : paths) {
        for (const std::uint32_t crc : {kCrcPreset, 0u, 0x12345678u}) {
            for (std::size_t start = 0; start < 16; ++start) {
                for (std::size_t length = 0; start + length <= bytes.size(); ++length) {
                    const std::uint8_t* from = bytes.data() + start;
                    ASSERT_EQ(continueCrcBy(path, crc, from, length),
                              continueCrcBy(CrcPath::Table, crc, from, length))
                        << "path " << static_cast<int>(path) << ", register " << crc << ", start "
                        << start << ", length " << length;
                }
            }
        }
    }
}

TEST(CrcPaths, AgreeOnWholeImages) {
    const std::vector<CrcPath> paths = fasterPaths();
    if (paths.empty()) GTEST_SKIP() << "this processor offers no path beyond the table";
    SetupImage random;
    std::mt19937 generator(14699);
    for (auto& byte : random.bytes) byte = static_cast<std::uint8_t>(generator());
    for (const CrcPath path : paths) {
        for (const SetupImage& image : {demoSetup(), random, SetupImage{}}) {
            for (const auto& [offset, length] :
                 {std::pair{kDataOffset, kDataSize}, std::pair{std::size_t{0}, kFileCrcOffset},
                  std::pair{std::size_t{0}, kSetupSize}}) {
                EXPECT_EQ(continueCrcBy(path, kCrcPreset, image.bytes + offset, length),
                          continueCrcBy(CrcPath::Table, kCrcPreset, image.bytes + offset, length))
                    << "path " << static_cast<int>(path);
            }
        }
    }
}

}  // namespace
}  // namespace tw
