// Bytes a word at a time, for the portable kernels and searches: eight bytes loaded
// and stored whatever their alignment, and the bytes of a word that are 0 marked.
// Only for units built for the baseline processor, since these may be merged.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr std::uint64_t everyByte(unsigned char byte) {
    return 0x0101010101010101ULL * byte;
}
inline constexpr std::uint64_t spaceWord = everyByte(' ');

inline std::uint64_t load64(const unsigned char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

inline void store64(unsigned char* at, std::uint64_t word) {
    std::memcpy(at, &word, sizeof word);
}

// 0x80 in each byte of word that is 0, and nothing elsewhere.
inline std::uint64_t zeroBytes(std::uint64_t word) {
    constexpr std::uint64_t low7 = everyByte(0x7F);
    return ~(((word & low7) + low7) | word | low7);
}

// The first byte in memory order that zeroBytes marked.
inline std::size_t firstMarkedByte(std::uint64_t marks) {
    if constexpr (std::endian::native == std::endian::big)
        return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
    else
        return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}
