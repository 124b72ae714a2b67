// The instruction sets the unit that includes this was compiled for, as the compiler
// itself says through its predefined macros: every one of them its code may contain,
// so a processor must have them all before that code runs. Each unit gets its own
// constant (internal linkage), taken from its own compile options.
#pragma once

#include "base/processor.hpp"

constexpr ProcessorFeatures compiledFeatures {
    0
#if defined(__SSE__)
        | featureBit(Feature::sse)
#endif
#if defined(__SSE2__)
        | featureBit(Feature::sse2)
#endif
#if defined(__SSE3__)
        | featureBit(Feature::sse3)
#endif
#if defined(__SSSE3__)
        | featureBit(Feature::ssse3)
#endif
#if defined(__SSE4_1__)
        | featureBit(Feature::sse41)
#endif
#if defined(__SSE4_2__)
        | featureBit(Feature::sse42)
#endif
#if defined(__POPCNT__)
        | featureBit(Feature::popcnt)
#endif
#if defined(__LZCNT__)
        | featureBit(Feature::lzcnt)
#endif
#if defined(__BMI__)
        | featureBit(Feature::bmi1)
#endif
#if defined(__BMI2__)
        | featureBit(Feature::bmi2)
#endif
#if defined(__ADX__)
        | featureBit(Feature::adx)
#endif
#if defined(__MOVBE__)
        | featureBit(Feature::movbe)
#endif
#if defined(__PCLMUL__)
        | featureBit(Feature::pclmul)
#endif
#if defined(__AES__)
        | featureBit(Feature::aes)
#endif
#if defined(__SHA__)
        | featureBit(Feature::sha)
#endif
#if defined(__XSAVE__)
        | featureBit(Feature::xsave)
#endif
#if defined(__AVX__)
        | featureBit(Feature::avx)
#endif
#if defined(__AVX2__)
        | featureBit(Feature::avx2)
#endif
#if defined(__FMA__) || defined(__AVX512F__) // its own fused multiply-adds
        | featureBit(Feature::fma)
#endif
#if defined(__F16C__)
        | featureBit(Feature::f16c)
#endif
#if defined(__VAES__)
        | featureBit(Feature::vaes)
#endif
#if defined(__VPCLMULQDQ__)
        | featureBit(Feature::vpclmulqdq)
#endif
#if defined(__GFNI__)
        | featureBit(Feature::gfni)
#endif
#if defined(__AVX512F__)
        | featureBit(Feature::avx512f)
#endif
#if defined(__AVX512DQ__)
        | featureBit(Feature::avx512dq)
#endif
#if defined(__AVX512CD__)
        | featureBit(Feature::avx512cd)
#endif
#if defined(__AVX512BW__)
        | featureBit(Feature::avx512bw)
#endif
#if defined(__AVX512VL__)
        | featureBit(Feature::avx512vl)
#endif
#if defined(__AVX512IFMA__)
        | featureBit(Feature::avx512ifma)
#endif
#if defined(__AVX512VBMI__)
        | featureBit(Feature::avx512vbmi)
#endif
#if defined(__AVX512VBMI2__)
        | featureBit(Feature::avx512vbmi2)
#endif
#if defined(__AVX512VNNI__)
        | featureBit(Feature::avx512vnni)
#endif
#if defined(__AVX512BITALG__)
        | featureBit(Feature::avx512bitalg)
#endif
#if defined(__AVX512VPOPCNTDQ__)
        | featureBit(Feature::avx512vpopcntdq)
#endif
};
