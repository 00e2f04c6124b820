// The setup file held in memory: its layout, its checksum, loading it and the
// checks made on it, and sealing it with fresh checksums before it is written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace tw {

inline constexpr std::size_t kSetupSize = 14699;

// Layout of the file; all numbers little-endian.
inline constexpr std::size_t kSignatureOffset = 0;    // "ZiBo" and a NUL
inline constexpr std::size_t kRevisionOffset = 5;     // 16 bits, must be 0x0100
inline constexpr std::size_t kDataCrcOffset = 7;      // setupCrc of the data area
inline constexpr std::size_t kDataOffset = 11;        // the data area ...
inline constexpr std::size_t kDataSize = 14684;       // ... up to the file checksum
inline constexpr std::size_t kFileCrcOffset = 14695;  // setupCrc of all before it
inline constexpr std::uint16_t kRevision = 0x0100;

struct SetupImage {
    std::uint8_t bytes[kSetupSize] = {};
};

// CRC-32 (reflected polynomial 0xEDB88320, preset 0xFFFFFFFF) without the
// final complement, as the mailer stores it.
std::uint32_t setupCrc(const std::uint8_t* bytes, std::size_t length);
// The file checksum of a whole image (setupCrc of its first 14,695 bytes)
// from the setupCrc of its data area, reading only the 11 header bytes.
std::uint32_t fileCrcFromDataCrc(const std::uint8_t* image, std::uint32_t dataCrc);

std::uint32_t readLe32(const std::uint8_t* bytes);
void writeLe32(std::uint8_t* bytes, std::uint32_t value);

// Says that it reads, then reads the file at `path` (as shown in messages)
// into `image`.
void loadSetup(Platform& platform, SetupImage& image, const char* path);
// Reads the file as loadSetup does, without a word unless it fails.
void readSetupFile(Platform& platform, SetupImage& image, const char* path);
// Returns only when signature, revision and both checksums are sound.
void verifySetup(const SetupImage& image);
// Stores the data checksum, then the file checksum that covers it.
void sealSetup(SetupImage& image);

}  // namespace tw
