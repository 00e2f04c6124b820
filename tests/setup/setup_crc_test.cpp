#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "items/item_table.h"
#include "params/apply_parameter.h"
#include "setup/load_setup.h"
#include "setup/save_setup.h"
#include "setup/setup_image.h"
#include "setup_builder.h"
#include "shared/fail.h"

namespace tw {
namespace {

// The checksum by its bit-at-a-time definition, to check the library's against.
std::uint32_t bitwiseCrc(const std::uint8_t* bytes, std::size_t length) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t index = 0; index < length; ++index) {
        crc ^= bytes[index];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

TEST(SetupCrc, MatchesKnownValues) {
    EXPECT_EQ(setupCrc(reinterpret_cast<const std::uint8_t*>("abc"), 3), 0xCADBBE3Du);
    EXPECT_EQ(setupCrc(nullptr, 0), 0xFFFFFFFFu);
    // The complement of the usual CRC-32 of "123456789" (0xCBF43926).
    EXPECT_EQ(setupCrc(reinterpret_cast<const std::uint8_t*>("123456789"), 9), ~0xCBF43926u);
}

// The runs an image is checked over, and short and odd ones, on random bytes.
TEST(SetupCrc, MatchesTheDefinitionOverTheImagesRuns) {
    SetupImage image;
    std::mt19937 random(14699);
    for (auto& byte : image.bytes) byte = static_cast<std::uint8_t>(random());
    EXPECT_EQ(fileCrcFromDataCrc(image.bytes, setupCrc(image.bytes + kDataOffset, kDataSize)),
              bitwiseCrc(image.bytes, kFileCrcOffset));
    const struct {
        std::size_t offset;
        std::size_t length;
    } runs[] = {
        {0, 1}, {3, 7}, {5, 64}, {kDataOffset, kDataSize}, {0, kFileCrcOffset}, {0, kSetupSize},
    };
    for (const auto& run : runs) {
        EXPECT_EQ(setupCrc(image.bytes + run.offset, run.length),
                  bitwiseCrc(image.bytes + run.offset, run.length))
            << "offset " << run.offset << ", length " << run.length;
    }
}

// Both checksums are stored low byte first, whatever the host's byte order.
TEST(SealSetup, StoresChecksumsLittleEndian) {
    const SetupImage image = demoSetup();
    const std::uint32_t dataCrc = bitwiseCrc(image.bytes + kDataOffset, kDataSize);
    const std::uint32_t fileCrc = bitwiseCrc(image.bytes, kFileCrcOffset);
    for (std::size_t index = 0; index < 4; ++index) {
        EXPECT_EQ(image.bytes[kDataCrcOffset + index], (dataCrc >> (8 * index)) & 0xFFu);
        EXPECT_EQ(image.bytes[kFileCrcOffset + index], (fileCrc >> (8 * index)) & 0xFFu);
    }
}

// Random parameters over every kind of item, in runs of a few to a few
// hundred: the sealed image verifies, and sealing it again changes nothing.
TEST(SealSetup, ChangedImageVerifiesOnceSealed) {
    std::mt19937 random(2026);
    const char* const values[] = {"0", "7", "65535", "-3", "C:\\TW\\TW.LOG", "", "AT&F S0=1"};
    for (const std::size_t count : {1u, 5u, 148u, 600u}) {
        SCOPED_TRACE(count);
        SetupImage image = demoSetup();
        for (std::size_t index = 0; index < count; ++index) {
            const ItemDef& item = kItemTable[random() % kItemCount];
            std::string text = std::string(1, "=+-"[random() % 3]) + item.name;
            if (item.kind != ItemKind::Flag) text += std::string(":") + values[random() % 7];
            ParameterOutcome outcome;
            applyParameter(image, text.data(), outcome);
        }
        sealSetup(image);
        EXPECT_NO_THROW(verifySetup(image));
        SetupImage again = image;
        sealSetup(again);
        EXPECT_EQ(std::memcmp(again.bytes, image.bytes, kSetupSize), 0);
    }
}

}  // namespace
}  // namespace tw
