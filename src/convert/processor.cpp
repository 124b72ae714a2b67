// The processor's features from the CPUID instruction, with the operating system's
// consent for the wide registers that AVX2 uses.
#include "convert/processor.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>

namespace {

struct Features {
    bool known = false;
    bool sse2 = false;
    bool avx2 = false;
    bool pclmul = false;
    bool popcntAndLzcnt = false;
};
Features features;

void askProcessor() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    features.known = true;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return;
    features.sse2 = (d & bit_SSE2) != 0;
    features.pclmul = (c & bit_PCLMUL) != 0;
    bool popcnt = (c & bit_POPCNT) != 0;
    // AVX2 needs the system to save the 256-bit registers: OSXSAVE, then XCR0 bits 1-2.
    bool wideRegisters = false;
    if ((c & bit_OSXSAVE) != 0 && (c & bit_AVX) != 0) {
        unsigned low = 0, high = 0;
        __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        wideRegisters = (low & 0x6) == 0x6;
    }
    if (wideRegisters && __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0)
        features.avx2 = (b & bit_AVX2) != 0;
    if (popcnt && __get_cpuid(0x80000001, &a, &b, &c, &d) != 0)
        features.popcntAndLzcnt = (c & bit_LZCNT) != 0;
}

} // namespace

bool processorHas(ProcessorFeature feature) {
    if (!features.known) askProcessor();
    switch (feature) {
    case ProcessorFeature::sse2:
        return features.sse2;
    case ProcessorFeature::avx2:
        return features.avx2;
    case ProcessorFeature::pclmul:
        return features.pclmul;
    case ProcessorFeature::popcntAndLzcnt:
        return features.popcntAndLzcnt;
    }
    return false;
}
#else
bool processorHas(ProcessorFeature) {
    return false;
}
#endif
