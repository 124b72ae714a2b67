// The kernels of an x86 build, fastest first: each is taken by the first processor
// that has every instruction set its unit was compiled for.
#include "convert/x86/kernel_entries.hpp"

namespace {

const KernelEntry* const kernels[] = {
    &avx512Masks, &avx2Masks, &avx2ByteMap,     &sse2ByteMap,
    &avx2Runs,    &sse2Runs,  &portableByteMap, &portableRuns,
};

} // namespace

std::span<const KernelEntry* const> builtKernels() {
    return kernels;
}
