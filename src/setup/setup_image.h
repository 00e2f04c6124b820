// The setup file held in memory: its layout and its checksum.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tw {

inline constexpr std::size_t kSetupSize = 14699;

// Layout of the file; all numbers little-endian.
inline constexpr std::size_t kSignatureOffset = 0;    // kSignature
inline constexpr std::size_t kRevisionOffset = 5;     // 16 bits, must be 0x0100
inline constexpr std::size_t kDataCrcOffset = 7;      // setupCrc of the data area
inline constexpr std::size_t kDataOffset = 11;        // the data area ...
inline constexpr std::size_t kDataSize = 14684;       // ... up to the file checksum
inline constexpr std::size_t kFileCrcOffset = 14695;  // setupCrc of all before it
inline constexpr std::uint16_t kRevision = 0x0100;
// What the file starts with, its NUL included.
inline constexpr char kSignature[] = "ZiBo";
inline constexpr std::size_t kSignatureSize = sizeof kSignature;

struct SetupImage {
    std::uint8_t bytes[kSetupSize] = {};
};

// CRC-32 (reflected polynomial 0xEDB88320, preset 0xFFFFFFFF) without the
// final complement, as the mailer stores it.
std::uint32_t setupCrc(const std::uint8_t* bytes, std::size_t length);
// The file checksum of a whole image (setupCrc of its first 14,695 bytes)
// from the setupCrc of its data area, with a pass over the header alone.
std::uint32_t fileCrcFromDataCrc(const std::uint8_t* image, std::uint32_t dataCrc);

std::uint32_t readLe32(const std::uint8_t* bytes);
void writeLe32(std::uint8_t* bytes, std::uint32_t value);

}  // namespace tw
