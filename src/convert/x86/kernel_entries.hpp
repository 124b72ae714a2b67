// The kernels of the x86 units, each described by its own unit with the instruction
// sets that unit was compiled for; kernel_list.cpp puts them in order.
#pragma once

#include "convert/kernels.hpp"

extern const KernelEntry sse2Runs;    // kernel_vector.cpp for SSE2
extern const KernelEntry sse2ByteMap; // kernel_vector.cpp for SSE2
extern const KernelEntry avx2Runs;    // kernel_vector.cpp for AVX2
extern const KernelEntry avx2ByteMap; // kernel_vector.cpp for AVX2
extern const KernelEntry avx2Masks;   // kernel_mask.cpp for AVX2 and BMI
extern const KernelEntry avx512Masks; // kernel_mask.cpp for AVX-512 and BMI
