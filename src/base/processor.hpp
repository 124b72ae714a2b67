// What this processor can run: the instruction sets that code compiled for more than
// the baseline may use, asked of the processor once, as a set that a choice can test.
#pragma once

#include <cstdint>

// Every instruction set a unit of ours may be compiled for; the processor's part of
// the build asks the processor about each (and the system, for the wide registers).
enum class Feature : unsigned {
    sse,
    sse2,
    sse3,
    ssse3,
    sse41,
    sse42,
    popcnt,
    lzcnt,
    bmi1,
    bmi2,
    adx,
    movbe,
    pclmul,
    aes,
    sha,
    xsave,
    avx,
    avx2,
    fma,
    f16c,
    vaes,
    vpclmulqdq,
    gfni,
    avx512f,
    avx512dq,
    avx512cd,
    avx512bw,
    avx512vl,
    avx512ifma,
    avx512vbmi,
    avx512vbmi2,
    avx512vnni,
    avx512bitalg,
    avx512vpopcntdq,
    count
};

constexpr std::uint64_t featureBit(Feature feature) {
    return std::uint64_t{1} << static_cast<unsigned>(feature);
}

struct ProcessorFeatures {
    std::uint64_t bits = 0;

    constexpr bool has(Feature feature) const { return (bits & featureBit(feature)) != 0; }
    constexpr bool hasAll(ProcessorFeatures needed) const { return (needed.bits & ~bits) == 0; }
    constexpr ProcessorFeatures with(Feature feature) const { return {bits | featureBit(feature)}; }
    constexpr ProcessorFeatures without(Feature feature) const {
        return {bits & ~featureBit(feature)};
    }
};

// This processor's features, those the system lets programs use. Asked at each call,
// which may cost microseconds under a virtual machine: a caller that needs them again
// and again keeps what it chose by them, as the conversion keeps its kernel.
ProcessorFeatures processorFeatures();
