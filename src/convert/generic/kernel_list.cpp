// The kernels of a build for a processor without code of its own: the portable ones.
#include "convert/kernels.hpp"

namespace {

const KernelEntry* const kernels[] = {&portableByteMap, &portableRuns};

} // namespace

std::span<const KernelEntry* const> builtKernels() {
    return kernels;
}
