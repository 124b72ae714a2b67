// The kernels of a build for a processor without code of its own: the portable one.
#include "convert/kernels.hpp"

namespace {

const KernelEntry* const kernels[] = {&portableRuns};

} // namespace

std::span<const KernelEntry* const> builtKernels() {
    return kernels;
}
