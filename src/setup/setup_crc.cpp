#include <zlib.h>

#include "setup/setup_image.h"

namespace tw {

std::uint32_t setupCrc(const std::uint8_t* bytes, std::size_t length) {
    // zlib's crc32 is the same CRC-32 with the final complement applied;
    // complementing it again gives the register the mailer stores.
    return ~static_cast<std::uint32_t>(crc32_z(0, bytes, length));
}

std::uint32_t fileCrcFromDataCrc(const std::uint8_t* image, std::uint32_t dataCrc) {
    // The file checksum runs over the header and then the data area, so zlib
    // joins the header's CRC-32 to the data area's.
    const uLong header = crc32_z(0, image, kDataOffset);
    return ~static_cast<std::uint32_t>(
        crc32_combine(header, ~dataCrc, static_cast<z_off_t>(kDataSize)));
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
