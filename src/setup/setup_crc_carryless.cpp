// The checksum folded sixteen bytes at a time with PCLMULQDQ.  Only the
// functions marked for it use the instruction and the AVX encoding, so the
// tool still runs on processors without them; the caller asks first.
//
// Bits are in the register's order throughout: in a 16-byte block loaded
// little-endian, bit i is the coefficient of x^(127-i), so the low 64 bits
// hold the block's high-degree half.  The carry-less product of two 64-bit
// halves in that order is the polynomial product times x, and a 32-bit
// factor held in the low half of its operand carries another x^32: a half
// multiplied by the factor x^k lands as that half times x^(k+33).
#include "setup/setup_crc.h"

#ifdef TW_CARRYLESS_CRC

#include <cpuid.h>
#include <immintrin.h>

namespace tw {
namespace {

constexpr std::size_t kBlock = 16;
constexpr std::size_t kLanes = 8;  // independent blocks in flight, one register each
constexpr std::size_t kStride = kBlock * kLanes;
constexpr unsigned kCarriedPower = 33;

// The two factors that move a block `distance` bits on: its high half (low
// 64 bits) is multiplied by x^(64+distance), its low half by x^distance.
struct FoldFactors {
    std::uint64_t highHalf;
    std::uint64_t lowHalf;
};

constexpr FoldFactors foldFactors(unsigned distance) {
    return {xPowerModPolynomial(64 + distance - kCarriedPower),
            xPowerModPolynomial(distance - kCarriedPower)};
}

constexpr FoldFactors kNextBlock = foldFactors(8 * kBlock);
constexpr FoldFactors kNextStride = foldFactors(8 * kStride);

[[gnu::target("avx,pclmul")]] inline __m128i factorsOf(const FoldFactors& factors) {
    return _mm_set_epi64x(static_cast<long long>(factors.lowHalf),
                          static_cast<long long>(factors.highHalf));
}

// `state` moved on by the factors' distance, with `next` added.
[[gnu::target("avx,pclmul")]] inline __m128i fold(__m128i state, __m128i factors, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(state, factors, 0x00),
                                       _mm_clmulepi64_si128(state, factors, 0x11)),
                         next);
}

[[gnu::target("avx,pclmul")]] inline __m128i loadBlock(const std::uint8_t* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

[[gnu::target("xsave")]] bool systemSavesAvxState() {
    constexpr unsigned long long kSseAndAvxState = 0x6;
    return (static_cast<unsigned long long>(_xgetbv(0)) & kSseAndAvxState) == kSseAndAvxState;
}

}  // namespace

bool carrylessMultiplyUsable() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    const bool pclmul = (ecx & bit_PCLMUL) != 0;
    const bool avx = (ecx & bit_AVX) != 0 && (ecx & bit_OSXSAVE) != 0;
    return pclmul && avx && systemSavesAvxState();
}

[[gnu::target("avx,pclmul")]] std::uint32_t continueCrcByCarrylessMultiply(
    std::uint32_t crc, const std::uint8_t* bytes, std::size_t length) {
    if (length < kBlock) return continueCrcByTable(crc, bytes, length);
    // The register is added to the first four bytes, as the table path does.
    const __m128i start = _mm_cvtsi32_si128(static_cast<int>(crc));
    const __m128i nextBlock = factorsOf(kNextBlock);
    __m128i folded;
    if (length >= kStride) {
        __m128i lanes[kLanes];
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            lanes[lane] = loadBlock(bytes + lane * kBlock);
        }
        lanes[0] = _mm_xor_si128(lanes[0], start);
        bytes += kStride;
        length -= kStride;
        const __m128i nextStride = factorsOf(kNextStride);
        // Ended by a pointer, not a count, for the fewest steps a stride.
        const std::uint8_t* const strideEnd = bytes + length / kStride * kStride;
        length %= kStride;
#pragma GCC unroll 2
        for (; bytes != strideEnd; bytes += kStride) {
            for (std::size_t lane = 0; lane < kLanes; ++lane) {
                lanes[lane] = fold(lanes[lane], nextStride, loadBlock(bytes + lane * kBlock));
            }
        }
        folded = lanes[0];
        for (std::size_t lane = 1; lane < kLanes; ++lane) {
            folded = fold(folded, nextBlock, lanes[lane]);
        }
    } else {
        folded = _mm_xor_si128(loadBlock(bytes), start);
        bytes += kBlock;
        length -= kBlock;
    }
    for (; length >= kBlock; bytes += kBlock, length -= kBlock) {
        folded = fold(folded, nextBlock, loadBlock(bytes));
    }
    // The register of the folded block from zero is the block times x^32
    // reduced; the bytes left over follow it.
    alignas(kBlock) std::uint8_t block[kBlock];
    _mm_store_si128(reinterpret_cast<__m128i*>(block), folded);
    return continueCrcByTable(continueCrcByTable(0, block, kBlock), bytes, length);
}

}  // namespace tw

#endif
