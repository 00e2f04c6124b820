#include "setup/setup_crc.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "setup/setup_image.h"

namespace tw {
namespace {

using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

// Table 0 is the standard byte table; table k advances a byte through k more
// zero bytes, so eight bytes are taken with eight lookups at once.
constexpr CrcTables makeCrcTables() {
    CrcTables tables{};
    for (std::uint32_t index = 0; index < 256; ++index) {
        std::uint32_t value = index;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ kCrcPolynomial : value >> 1;
        tables[0][index] = value;
    }
    for (std::size_t table = 1; table < 8; ++table) {
        for (std::size_t index = 0; index < 256; ++index) {
            std::uint32_t previous = tables[table - 1][index];
            tables[table][index] = (previous >> 8) ^ tables[0][previous & 0xFFu];
        }
    }
    return tables;
}

constexpr CrcTables kCrcTables = makeCrcTables();
static_assert(kCrcTables[0][1] == 0x77073096u && kCrcTables[0][255] == 0x2D02EF8Du);

// A linear map of the 32-bit register, as the images of its 32 unit vectors.
using RegisterMap = std::array<std::uint32_t, 32>;

constexpr std::uint32_t applyMap(const RegisterMap& map, std::uint32_t value) {
    std::uint32_t result = 0;
    for (int bit = 0; value != 0; ++bit, value >>= 1) {
        if (value & 1) result ^= map[static_cast<std::size_t>(bit)];
    }
    return result;
}

constexpr RegisterMap composeMaps(const RegisterMap& outer, const RegisterMap& inner) {
    RegisterMap result{};
    for (std::size_t bit = 0; bit < 32; ++bit) result[bit] = applyMap(outer, inner[bit]);
    return result;
}

// What feeding `count` zero bytes does to the register.
constexpr RegisterMap zeroBytesMap(std::size_t count) {
    RegisterMap step{}, result{};
    for (std::size_t bit = 0; bit < 32; ++bit) {
        std::uint32_t unit = 1u << bit;
        step[bit] = (unit >> 8) ^ kCrcTables[0][unit & 0xFFu];
        result[bit] = unit;
    }
    for (; count != 0; count >>= 1, step = composeMaps(step, step)) {
        if (count & 1) result = composeMaps(step, result);
    }
    return result;
}

// A linear map applied a byte of its argument at a time: four tables of the
// images of every byte value in each place.
using ByteMapTables = std::array<std::array<std::uint32_t, 256>, 4>;

constexpr ByteMapTables byteTablesOf(const RegisterMap& map) {
    ByteMapTables tables{};
    for (std::size_t place = 0; place < 4; ++place) {
        for (std::uint32_t value = 0; value < 256; ++value) {
            tables[place][value] = applyMap(map, value << (8 * place));
        }
    }
    return tables;
}

std::uint32_t applyByteTables(const ByteMapTables& tables, std::uint32_t value) {
    return tables[0][value & 0xFFu] ^ tables[1][(value >> 8) & 0xFFu] ^
           tables[2][(value >> 16) & 0xFFu] ^ tables[3][value >> 24];
}

// The register is affine in its start value: running the data area from the
// header's register differs from running it from the preset only by the
// data-area-long zero run applied to the difference of the two start values.
constexpr ByteMapTables kDataAreaZeros = byteTablesOf(zeroBytesMap(kDataSize));

// What runs of 1, 2, 4, ... 16,384 zero bytes do to the register, each made
// apart so that no one constant expression grows too long for a compiler.
constexpr std::size_t kZeroRunBits = 15;
template <std::size_t bit>
constexpr ByteMapTables kZeroRun = byteTablesOf(zeroBytesMap(std::size_t{1} << bit));
template <std::size_t... bits>
constexpr std::array<const ByteMapTables*, sizeof...(bits)> zeroRunTables(
    std::index_sequence<bits...>) {
    return {&kZeroRun<bits>...};
}
constexpr auto kZeroRuns = zeroRunTables(std::make_index_sequence<kZeroRunBits>());
static_assert(kSetupSize < std::size_t{1} << kZeroRunBits);

// Four bytes as a little-endian word, whatever the host's byte order: the
// register's low byte meets the first byte.  A single load where the host is
// little-endian, a load and a byte swap where it is big-endian.
inline std::uint32_t loadLe32(const std::uint8_t* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, 4);
    if constexpr (std::endian::native == std::endian::big) {
        word = (word >> 24) | ((word >> 8) & 0xFF00u) | ((word << 8) & 0xFF0000u) | (word << 24);
    }
    return word;
}

// The processor's path is chosen once, at the first checksum.
CrcPath fastestPath() {
#ifdef TW_CARRYLESS_CRC
    static const bool carryless = carrylessMultiplyUsable();
    if (carryless) return CrcPath::CarrylessMultiply;
#endif
#ifdef TW_CRC_INSTRUCTIONS
    static const bool instructions = crcInstructionsUsable();
    if (instructions) return CrcPath::CrcInstructions;
#endif
    return CrcPath::Table;
}

}  // namespace

std::uint32_t continueCrcByTable(std::uint32_t crc, const std::uint8_t* bytes, std::size_t length) {
    const auto& t = kCrcTables;
    for (; length >= 8; bytes += 8, length -= 8) {
        const std::uint32_t low = loadLe32(bytes) ^ crc;
        const std::uint32_t high = loadLe32(bytes + 4);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
              t[4][low >> 24] ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^
              t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; length != 0; ++bytes, --length) crc = (crc >> 8) ^ t[0][(crc ^ *bytes) & 0xFFu];
    return crc;
}

bool crcPathAvailable(CrcPath path) {
    return path == CrcPath::Table || fastestPath() == path;
}

std::uint32_t continueCrcBy(CrcPath path, std::uint32_t crc, const std::uint8_t* bytes,
                            std::size_t length) {
#ifdef TW_CARRYLESS_CRC
    if (path == CrcPath::CarrylessMultiply) {
        return continueCrcByCarrylessMultiply(crc, bytes, length);
    }
#endif
#ifdef TW_CRC_INSTRUCTIONS
    if (path == CrcPath::CrcInstructions) return continueCrcByCrcInstructions(crc, bytes, length);
#endif
    static_cast<void>(path);
    return continueCrcByTable(crc, bytes, length);
}

std::uint32_t setupCrc(const std::uint8_t* bytes, std::size_t length) {
    return continueCrcBy(fastestPath(), kCrcPreset, bytes, length);
}

std::uint32_t setupCrcChange(const std::uint8_t* before, const std::uint8_t* after,
                             std::size_t length, std::size_t bytesAfter) {
    // The register is linear in the bytes once its start value is set apart:
    // the change is the register of the difference run from zero, then
    // carried through the zero bytes that follow it.
    std::uint32_t crc = 0;
    for (std::size_t index = 0; index < length; ++index) {
        crc = (crc >> 8) ^ kCrcTables[0][(crc ^ before[index] ^ after[index]) & 0xFFu];
    }
    for (; bytesAfter != 0; bytesAfter &= bytesAfter - 1) {
        crc = applyByteTables(*kZeroRuns[static_cast<std::size_t>(std::countr_zero(bytesAfter))],
                              crc);
    }
    return crc;
}

std::uint32_t fileCrcFromDataCrc(const std::uint8_t* image, std::uint32_t dataCrc) {
    std::uint32_t headerCrc = continueCrcByTable(kCrcPreset, image, kDataOffset);
    return dataCrc ^ applyByteTables(kDataAreaZeros, headerCrc ^ kCrcPreset);
}

std::uint32_t readLe32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void writeLe32(std::uint8_t* bytes, std::uint32_t value) {
    for (int index = 0; index < 4; ++index)
        bytes[index] = static_cast<std::uint8_t>(value >> (8 * index));
}

}  // namespace tw
