// Block kernels of the conversion: the same result, one per kind of processor.
#pragma once

#include "convert/convert.hpp"

#include <cstddef>
#include <cstdint>

// Converts input[0..count) starting with no run held back, into out, which has room
// for count + kernelSlack bytes; returns the bytes written. A run reaching the end has
// its whole tabs written and the rest held back in counters.pendingSpaces.
// spacesPerTab is at least 1 here.
using Kernel = std::size_t (*)(const unsigned char* input, std::size_t count,
                               std::uint32_t spacesPerTab, unsigned char* out,
                               ConversionCounters& counters);
inline constexpr std::size_t kernelSlack = 256;
inline constexpr std::size_t maxKernelInput = 64 * 1024;

// Splits a run length (below 2^32) into tabs and spaces left over without a division
// instruction, which would cost more than the rest of a run: a multiplication by
// the divisor's reciprocal, rounded up, is exact for every 32-bit length.
struct RunDivider {
    std::uint32_t divisor;
    std::uint64_t reciprocal;
    explicit RunDivider(std::uint32_t spacesPerTab)
        : divisor(spacesPerTab), reciprocal(spacesPerTab > 1 ? UINT64_MAX / spacesPerTab + 1 : 0) {}
    std::uint32_t tabs(std::uint32_t length) const {
        if (divisor == 1) return length;
        std::uint64_t high = (reciprocal >> 32) * length;
        std::uint64_t low = (reciprocal & 0xFFFFFFFFu) * length;
        return static_cast<std::uint32_t>((high + (low >> 32)) >> 32);
    }
};

// Writes a run of length spaces as the output has it: its tabs, then the spaces left
// over, which are held back in pendingSpaces instead when the run reaches the end
// of the piece. Returns the bytes written.
std::size_t putRun(unsigned char* out, std::size_t length, const RunDivider& divider,
                   bool reachesEnd, ConversionCounters& counters);

enum class KernelKind { portable, sse2, avx2, mask };

// Null when this processor cannot run that kind.
Kernel kernelFor(KernelKind kind);
// The fastest kind this processor runs.
Kernel bestKernel();
// Like convertBlock, with a chosen kernel.
void convertBlockWith(Kernel kernel, const unsigned char* input, std::size_t count,
                      std::uint32_t spacesPerTab, ConversionCounters& counters,
                      OutputStream& output);
