// CRC-64/XZ with the processor's carry-less multiply: 128-bit remainders folded side
// by side, so that the multiplies overlap, then joined into one, which the table
// finishes. This unit is compiled twice (CRC64_WIDTH): for PCLMULQDQ with four
// 16-byte remainders, and for VPCLMULQDQ with sixteen in four 64-byte vectors; it
// uses nothing with linkage but its entry.
#include "base/x86/compiled_features.hpp"
#include "driver/crc64.hpp"
#include "driver/x86/crc64_entries.hpp"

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
template <int d> __m128i foldOver() {
    constexpr std::uint64_t first = powerOfX(8 * (d + 8) - 1);
    constexpr std::uint64_t second = powerOfX(8 * d - 1);
    return _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first));
}

__m128i fold(__m128i remainder, __m128i over, __m128i next) {
    __m128i first = _mm_clmulepi64_si128(remainder, over, 0x00);
    __m128i second = _mm_clmulepi64_si128(remainder, over, 0x11);
    return _mm_xor_si128(_mm_xor_si128(first, second), next);
}

CRC64_READS_WHOLE_IMAGE __m128i load(const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

__m128i withCrc(__m128i first, std::uint64_t crc) {
    return _mm_xor_si128(first, _mm_set_epi64x(0, static_cast<long long>(crc)));
}

#if CRC64_WIDTH == 64

__m512i wideFold(__m512i remainders, __m512i over, __m512i next) {
    __m512i first = _mm512_clmulepi64_epi128(remainders, over, 0x00);
    __m512i second = _mm512_clmulepi64_epi128(remainders, over, 0x11);
    return _mm512_ternarylogic_epi64(first, second, next, 0x96); // all three xored
}

CRC64_READS_WHOLE_IMAGE __m512i wideLoad(const unsigned char* at) {
    return _mm512_loadu_si512(at);
}

// The same constants for each of the four remainders. (The masked forms, since GCC
// takes the unmasked ones' undefined inputs for uninitialised values.)
__m512i wide(__m128i over) {
    return _mm512_maskz_broadcast_i32x4(0xFFFF, over);
}

template <int lane> __m128i remainderOf(__m512i remainders) {
    return _mm512_maskz_extracti32x4_epi32(0xF, remainders, lane);
}

// At least 256 bytes: four vectors of four remainders each, folded 256 bytes on,
// then one vector, then its four remainders into one. Leaves at past what it took.
CRC64_READS_WHOLE_IMAGE __m128i firstFolds(std::uint64_t crc, const unsigned char* bytes,
                                           std::size_t count, std::size_t& at) {
    const __m512i overFour = wide(foldOver<256>());
    const __m512i overOne = wide(foldOver<64>());
    __m512i lanes[4] = {
        _mm512_xor_si512(wideLoad(bytes),
                         _mm512_set_epi64(0, 0, 0, 0, 0, 0, 0, static_cast<long long>(crc))),
        wideLoad(bytes + 64), wideLoad(bytes + 128), wideLoad(bytes + 192)};
    for (at = 256; at + 256 <= count; at += 256)
        for (std::size_t lane = 0; lane < 4; ++lane)
            lanes[lane] = wideFold(lanes[lane], overFour, wideLoad(bytes + at + 64 * lane));
    __m512i remainders = lanes[0];
    for (std::size_t lane = 1; lane < 4; ++lane)
        remainders = wideFold(remainders, overOne, lanes[lane]);
    for (; at + 64 <= count; at += 64)
        remainders = wideFold(remainders, overOne, wideLoad(bytes + at));
    __m128i remainder = remainderOf<3>(remainders);
    remainder = fold(remainderOf<2>(remainders), foldOver<16>(), remainder);
    remainder = fold(remainderOf<1>(remainders), foldOver<32>(), remainder);
    return fold(remainderOf<0>(remainders), foldOver<48>(), remainder);
}

constexpr std::size_t wideFrom = 256;
#define ENTRY crc64Clmul512
#define NAME "vpclmulqdq"

#else

__m128i firstFolds(std::uint64_t, const unsigned char*, std::size_t, std::size_t& at) {
    at = 0;
    return _mm_setzero_si128();
}

constexpr std::size_t wideFrom = ~std::size_t{0};
#define ENTRY crc64Clmul128
#define NAME "pclmulqdq"

#endif

CRC64_READS_WHOLE_IMAGE std::uint64_t crc64RawByClmul(std::uint64_t crc, const unsigned char* bytes,
                                                      std::size_t count) {
    if (count < 32) return crc64RawByTable(crc, bytes, count);
    const __m128i overOne = foldOver<16>();
    __m128i remainder;
    std::size_t at = 16;
    if (count >= wideFrom) {
        remainder = firstFolds(crc, bytes, count, at);
    } else {
        remainder = withCrc(load(bytes), crc);
        if (count >= 128) {
            const __m128i overFour = foldOver<64>();
            __m128i lanes[4] = {remainder, load(bytes + 16), load(bytes + 32), load(bytes + 48)};
            for (at = 64; at + 64 <= count; at += 64)
                for (std::size_t lane = 0; lane < 4; ++lane)
                    lanes[lane] = fold(lanes[lane], overFour, load(bytes + at + 16 * lane));
            remainder = lanes[0];
            for (std::size_t lane = 1; lane < 4; ++lane)
                remainder = fold(remainder, overOne, lanes[lane]);
        }
    }
    for (; at + 16 <= count; at += 16)
        remainder = fold(remainder, overOne, load(bytes + at));
    alignas(16) unsigned char folded[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(folded), remainder);
    crc = crc64RawByTable(0, folded, sizeof folded);
    return crc64RawByTable(crc, bytes + at, count - at);
}

} // namespace

const FastCrc64 ENTRY = {compiledFeatures, crc64RawByClmul, NAME};
