// The ways the setup checksum is run: table lookups, which every host has;
// folding sixteen bytes at a time with the carry-less multiply of x86-64
// processors that have one; and the CRC-32 instructions of 64-bit ARM
// processors that have them.  setupCrc takes the fastest path that this
// processor offers; all give the same register.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tw {

inline constexpr std::uint32_t kCrcPolynomial = 0xEDB88320u;  // bit 31 is x^0
inline constexpr std::uint32_t kCrcPreset = 0xFFFFFFFFu;

// x^n modulo the polynomial, in the register's bit order (bit 31 is x^0).
constexpr std::uint32_t xPowerModPolynomial(unsigned exponent) {
    std::uint32_t value = 0x80000000u;  // x^0
    for (; exponent != 0; --exponent) {
        value = (value & 1) ? (value >> 1) ^ kCrcPolynomial : value >> 1;
    }
    return value;
}

enum class CrcPath { Table, CarrylessMultiply, CrcInstructions };
// Every path, the table first; each other one is checked against it.
inline constexpr CrcPath kCrcPaths[] = {CrcPath::Table, CrcPath::CarrylessMultiply,
                                        CrcPath::CrcInstructions};

// Whether this build and processor can take `path`.
bool crcPathAvailable(CrcPath path);

// Continues the register `crc` over `length` bytes by `path`, which must be
// available.
std::uint32_t continueCrcBy(CrcPath path, std::uint32_t crc, const std::uint8_t* bytes,
                            std::size_t length);

// The path that every host has.
std::uint32_t continueCrcByTable(std::uint32_t crc, const std::uint8_t* bytes, std::size_t length);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TW_CARRYLESS_CRC 1
// Whether the processor and the system offer PCLMULQDQ with the AVX encoding.
bool carrylessMultiplyUsable();
// The folding path; only to be called when carrylessMultiplyUsable().
std::uint32_t continueCrcByCarrylessMultiply(std::uint32_t crc, const std::uint8_t* bytes,
                                             std::size_t length);
#endif

// GCC's arm_acle.h offers the CRC32 functions to any function that targets
// them; Clang's only where the whole build does, so Clang takes the table.
#if defined(__aarch64__) && !defined(__ARM_BIG_ENDIAN) && defined(__GNUC__) && !defined(__clang__)
#define TW_CRC_INSTRUCTIONS 1
// Whether the processor offers the CRC32 instructions (the system says so).
bool crcInstructionsUsable();
// Eight bytes at a time with CRC32X; only to be called when
// crcInstructionsUsable().
std::uint32_t continueCrcByCrcInstructions(std::uint32_t crc, const std::uint8_t* bytes,
                                           std::size_t length);
#endif

}  // namespace tw
