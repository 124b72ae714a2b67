// The features of an x86 processor as the C library found them at its start: glibc
// asks the processor, and the system for the wide registers, before the program runs,
// so asking again would only cost three more CPUID instructions, each of which leaves
// a virtual machine for the hypervisor (about 3 µs). Only what it counts as usable,
// "active", is taken; its tunables can thus turn features off for us too.
#include "base/processor.hpp"

#include <iterator>
#include <sys/platform/x86.h>

namespace {

struct FeatureIndex {
    Feature feature;
    unsigned index;
};

constexpr FeatureIndex indexes[] = {
    {Feature::sse, x86_cpu_SSE},
    {Feature::sse2, x86_cpu_SSE2},
    {Feature::sse3, x86_cpu_SSE3},
    {Feature::ssse3, x86_cpu_SSSE3},
    {Feature::sse41, x86_cpu_SSE4_1},
    {Feature::sse42, x86_cpu_SSE4_2},
    {Feature::popcnt, x86_cpu_POPCNT},
    {Feature::lzcnt, x86_cpu_LZCNT},
    {Feature::bmi1, x86_cpu_BMI1},
    {Feature::bmi2, x86_cpu_BMI2},
    {Feature::adx, x86_cpu_ADX},
    {Feature::movbe, x86_cpu_MOVBE},
    {Feature::pclmul, x86_cpu_PCLMULQDQ},
    {Feature::aes, x86_cpu_AES},
    {Feature::sha, x86_cpu_SHA},
    {Feature::xsave, x86_cpu_XSAVE},
    {Feature::avx, x86_cpu_AVX},
    {Feature::avx2, x86_cpu_AVX2},
    {Feature::fma, x86_cpu_FMA},
    {Feature::f16c, x86_cpu_F16C},
    {Feature::vaes, x86_cpu_VAES},
    {Feature::vpclmulqdq, x86_cpu_VPCLMULQDQ},
    {Feature::gfni, x86_cpu_GFNI},
    {Feature::avx512f, x86_cpu_AVX512F},
    {Feature::avx512dq, x86_cpu_AVX512DQ},
    {Feature::avx512cd, x86_cpu_AVX512CD},
    {Feature::avx512bw, x86_cpu_AVX512BW},
    {Feature::avx512vl, x86_cpu_AVX512VL},
    {Feature::avx512ifma, x86_cpu_AVX512_IFMA},
    {Feature::avx512vbmi, x86_cpu_AVX512_VBMI},
    {Feature::avx512vbmi2, x86_cpu_AVX512_VBMI2},
    {Feature::avx512vnni, x86_cpu_AVX512_VNNI},
    {Feature::avx512bitalg, x86_cpu_AVX512_BITALG},
    {Feature::avx512vpopcntdq, x86_cpu_AVX512_VPOPCNTDQ},
};
static_assert(std::size(indexes) == static_cast<std::size_t>(Feature::count),
              "every feature the program knows is read from the C library");

} // namespace

ProcessorFeatures processorFeatures() {
    std::uint64_t bits = 0;
    for (const FeatureIndex& entry : indexes)
        if (x86_cpu_active(entry.index)) bits |= featureBit(entry.feature);
    return {bits};
}
