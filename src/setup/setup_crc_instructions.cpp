// The checksum by the CRC32 instructions of 64-bit ARM processors, which run
// this very polynomial (reflected 0xEDB88320) on the register as it is, with
// no complement before or after.  They are optional before ARMv8.1: only the
// functions marked for them use them, and the caller asks the system first.
#include "setup/setup_crc.h"

#ifdef TW_CRC_INSTRUCTIONS

#include <arm_acle.h>
#include <sys/auxv.h>

#include <cstring>

#ifndef HWCAP_CRC32
#define HWCAP_CRC32 (1 << 7)  // as the kernel's asm/hwcap.h has it
#endif

namespace tw {

bool crcInstructionsUsable() {
    return (getauxval(AT_HWCAP) & HWCAP_CRC32) != 0;
}

[[gnu::target("+crc")]] std::uint32_t continueCrcByCrcInstructions(std::uint32_t crc,
                                                                   const std::uint8_t* bytes,
                                                                   std::size_t length) {
    // Byte by byte up to an eight-byte boundary, so that no word load
    // straddles two cache lines.
    for (; length != 0 && reinterpret_cast<std::uintptr_t>(bytes) % 8 != 0; ++bytes, --length) {
        crc = __crc32b(crc, *bytes);
    }
    for (; length >= 8; bytes += 8, length -= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);  // little-endian, as the instruction takes it
        crc = __crc32d(crc, word);
    }
    if (length & 4) {
        std::uint32_t word;
        std::memcpy(&word, bytes, 4);
        crc = __crc32w(crc, word);
        bytes += 4;
    }
    if (length & 2) {
        std::uint16_t half;
        std::memcpy(&half, bytes, 2);
        crc = __crc32h(crc, half);
        bytes += 2;
    }
    if (length & 1) crc = __crc32b(crc, *bytes);
    return crc;
}

}  // namespace tw

#endif
