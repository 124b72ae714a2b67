// CRC-64/XZ with the processor's carry-less multiply: 64 bytes per step in four
// 128-bit remainders folded side by side, so that the multiplies overlap, then joined
// into one, which the table finishes. Compiled for PCLMULQDQ alone; the self-check
// takes it only on a processor that has what this unit is compiled for.
#include "base/x86/compiled_features.hpp"
#include "driver/crc64_fast.hpp"
#include "driver/selfcheck.hpp"

#include <immintrin.h>

namespace {

constexpr std::uint64_t reflectedPolynomial = 0xC96C5795D7870F42ULL;

// x to the power n modulo the polynomial, bit-reflected as the CRC keeps its register.
constexpr std::uint64_t powerOfX(int n) {
    std::uint64_t value = std::uint64_t{1} << 63;
    for (int i = 0; i < n; ++i)
        value = (value >> 1) ^ ((value & 1) != 0 ? reflectedPolynomial : 0);
    return value;
}

// Folding a remainder onto the 16 bytes that come d bytes after it: its first eight
// bytes stand d + 8 bytes before their end, its last eight d bytes; one bit less for
// the bit that a reflected product is shifted by.
struct Fold {
    __m128i constants;
};
template <int d> Fold foldOver() {
    constexpr std::uint64_t first = powerOfX(8 * (d + 8) - 1);
    constexpr std::uint64_t second = powerOfX(8 * d - 1);
    return {_mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first))};
}

__m128i fold(__m128i remainder, const Fold& over, __m128i next) {
    __m128i first = _mm_clmulepi64_si128(remainder, over.constants, 0x00);
    __m128i second = _mm_clmulepi64_si128(remainder, over.constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(first, second), next);
}

__m128i load(const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

std::uint64_t crc64RawByClmul(std::uint64_t crc, const unsigned char* bytes, std::size_t count) {
    if (count < 32) return crc64RawByTable(crc, bytes, count);
    const Fold overOne = foldOver<16>();
    __m128i remainder = _mm_xor_si128(load(bytes), _mm_set_epi64x(0, static_cast<long long>(crc)));
    std::size_t at = 16;
    if (count >= 128) {
        const Fold overFour = foldOver<64>();
        __m128i lanes[4] = {remainder, load(bytes + 16), load(bytes + 32), load(bytes + 48)};
        for (at = 64; at + 64 <= count; at += 64)
            for (std::size_t lane = 0; lane < 4; ++lane)
                lanes[lane] = fold(lanes[lane], overFour, load(bytes + at + 16 * lane));
        remainder = lanes[0];
        for (int lane = 1; lane < 4; ++lane)
            remainder = fold(remainder, overOne, lanes[lane]);
    }
    for (; at + 16 <= count; at += 16)
        remainder = fold(remainder, overOne, load(bytes + at));
    alignas(16) unsigned char folded[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(folded), remainder);
    crc = crc64RawByTable(0, folded, sizeof folded);
    return crc64RawByTable(crc, bytes + at, count - at);
}

const FastCrc64 clmul = {compiledFeatures, crc64RawByClmul};

} // namespace

const FastCrc64* fastCrc64() {
    return &clmul;
}
