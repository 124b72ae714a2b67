// CRC-64/XZ with the processor's carry-less multiply: 16 bytes per step, folded into
// a 128-bit remainder, which the table then finishes. Compiled for PCLMULQDQ alone;
// the self-check takes it only on a processor that has what this unit is compiled for.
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

// The first eight bytes of a remainder stand 192 bits, the last eight 128 bits, before
// the chunk after it; one less for the bit that a reflected product is shifted by.
constexpr std::uint64_t foldFirst = powerOfX(191);
constexpr std::uint64_t foldSecond = powerOfX(127);

std::uint64_t crc64RawByClmul(std::uint64_t crc, const unsigned char* bytes, std::size_t count) {
    if (count < 32) return crc64RawByTable(crc, bytes, count);
    __m128i remainder = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)),
                                      _mm_set_epi64x(0, static_cast<long long>(crc)));
    const __m128i constants =
        _mm_set_epi64x(static_cast<long long>(foldSecond), static_cast<long long>(foldFirst));
    std::size_t at = 16;
    for (; at + 16 <= count; at += 16) {
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        __m128i first = _mm_clmulepi64_si128(remainder, constants, 0x00);
        __m128i second = _mm_clmulepi64_si128(remainder, constants, 0x11);
        remainder = _mm_xor_si128(_mm_xor_si128(first, second), next);
    }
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
