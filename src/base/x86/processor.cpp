// The features of an x86 processor from its CPUID instruction, with the system's
// consent for the wide registers (XGETBV). Each CPUID leaves a virtual machine for the
// hypervisor, about 3 µs, so only the leaves that can answer are asked: at most three.
#include "base/processor.hpp"

#include <cpuid.h>

namespace {

struct FeatureBit {
    Feature feature;
    unsigned bit;
};

std::uint64_t collect(unsigned reg, const FeatureBit* first, const FeatureBit* last) {
    std::uint64_t bits = 0;
    for (const FeatureBit* entry = first; entry != last; ++entry)
        if ((reg >> entry->bit & 1) != 0) bits |= featureBit(entry->feature);
    return bits;
}

template <std::size_t n> std::uint64_t collect(unsigned reg, const FeatureBit (&table)[n]) {
    return collect(reg, table, table + n);
}

constexpr FeatureBit leaf1Edx[] = {{Feature::sse, 25}, {Feature::sse2, 26}};
constexpr FeatureBit leaf1Ecx[] = {
    {Feature::sse3, 0},    {Feature::pclmul, 1}, {Feature::ssse3, 9},
    {Feature::sse41, 19},  {Feature::sse42, 20}, {Feature::movbe, 22},
    {Feature::popcnt, 23}, {Feature::aes, 25},   {Feature::xsave, 26}};
// Usable only where the system saves the 256-bit registers.
constexpr FeatureBit leaf1EcxWide[] = {{Feature::fma, 12}, {Feature::avx, 28}, {Feature::f16c, 29}};
constexpr FeatureBit leaf7Ebx[] = {
    {Feature::bmi1, 3}, {Feature::bmi2, 8}, {Feature::adx, 19}, {Feature::sha, 29}};
constexpr FeatureBit leaf7EbxWide[] = {{Feature::avx2, 5}};
// Usable only where the system also saves the 512-bit registers and the mask registers.
constexpr FeatureBit leaf7EbxWidest[] = {{Feature::avx512f, 16},    {Feature::avx512dq, 17},
                                         {Feature::avx512ifma, 21}, {Feature::avx512cd, 28},
                                         {Feature::avx512bw, 30},   {Feature::avx512vl, 31}};
constexpr FeatureBit leaf7Ecx[] = {{Feature::gfni, 8}};
constexpr FeatureBit leaf7EcxWide[] = {{Feature::vaes, 9}, {Feature::vpclmulqdq, 10}};
constexpr FeatureBit leaf7EcxWidest[] = {{Feature::avx512vbmi, 1},
                                         {Feature::avx512vbmi2, 6},
                                         {Feature::avx512vnni, 11},
                                         {Feature::avx512bitalg, 12},
                                         {Feature::avx512vpopcntdq, 14}};
constexpr FeatureBit extendedEcx[] = {{Feature::lzcnt, 5}};

ProcessorFeatures askProcessor() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Leaf 1 is there on every processor that runs this program.
    __cpuid(1, a, b, c, d);
    std::uint64_t bits = collect(d, leaf1Edx) | collect(c, leaf1Ecx);
    // The system's consent: XCR0 bits 1-2 for 256 bits, and 5-7 too for 512 bits.
    bool wide = false, widest = false;
    if ((c >> 27 & 1) != 0) { // OSXSAVE
        unsigned low = 0, high = 0;
        __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        wide = (low & 0x06) == 0x06;
        widest = (low & 0xE6) == 0xE6;
    }
    if (wide) bits |= collect(c, leaf1EcxWide);
    // Leaf 7 exists wherever XSAVE does, which is described by leaf 13; no processor
    // without XSAVE has a feature of leaf 7 that code of ours is compiled for.
    if ((c >> 26 & 1) == 0) return {bits};
    __cpuid_count(7, 0, a, b, c, d);
    bits |= collect(b, leaf7Ebx) | collect(c, leaf7Ecx);
    if (wide) bits |= collect(b, leaf7EbxWide) | collect(c, leaf7EcxWide);
    if (widest) bits |= collect(b, leaf7EbxWidest) | collect(c, leaf7EcxWidest);
    // LZCNT, in the extended leaves, which every processor with XSAVE has. Where it is
    // missing, its code runs as BSR and counts wrong rather than stop.
    __cpuid(0x80000001, a, b, c, d);
    bits |= collect(c, extendedEcx);
    return {bits};
}

} // namespace

ProcessorFeatures processorFeatures() {
    return askProcessor();
}
