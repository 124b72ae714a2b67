// The block kernels of the conversion, the same result one per kind of processor, and
// the choice among them. Units compiled for more than the baseline processor include
// only declarations and constants from here: a function that the linker could merge
// across units must never be compiled for instructions that the processor may lack.
#pragma once

#include "base/processor.hpp"
#include "convert/convert.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t kernelSlack = 256;
inline constexpr std::size_t maxKernelInput = std::size_t{64} * 1024;
inline constexpr std::uint32_t anyRunLength = UINT32_MAX;

struct KernelEntry {
    const char* name;
    ProcessorFeatures needs; // every instruction set its code is compiled for
    // The spacesPerTab it converts; 0 is taken as 1.
    std::uint32_t fewestSpaces;
    std::uint32_t mostSpaces;
    Kernel convert;
};

// Every kernel this build holds, fastest first; the portable ones, which need nothing
// of the processor, last.
std::span<const KernelEntry* const> builtKernels();
// The first of them that a processor with these features runs, for that run length.
const KernelEntry& chooseKernel(ProcessorFeatures available, std::uint32_t spacesPerTab);
// The portable kernels, which the processor family's list ends with.
extern const KernelEntry portableRuns;
extern const KernelEntry portableByteMap;

// What the kernels share, compiled once for the baseline processor.

// Splits a run length into tabs and spaces left over without a division instruction,
// which would cost more than the rest of a run: a multiplication by the divisor's
// reciprocal, rounded up, is exact for every 32-bit length.
struct RunDivider {
    std::uint32_t divisor;
    std::uint64_t reciprocal;
};
RunDivider runDivider(std::uint32_t spacesPerTab);
std::uint32_t tabsIn(const RunDivider& divider, std::uint32_t length);

// Writes a run of length spaces as the output has it: its tabs, then the spaces left
// over, which are held back in pendingSpaces instead when the run reaches the end
// of the piece. Returns the bytes written.
std::size_t putRun(unsigned char* out, std::size_t length, const RunDivider& divider,
                   bool reachesEnd, ConversionCounters& counters);
// Where the run of spaces from input[at] ends: at the first other byte, or count.
std::size_t spaceRunEnd(const unsigned char* input, std::size_t at, std::size_t count);
// The portable run-by-run kernel, which the others finish their pieces with.
std::size_t convertRunByRun(const unsigned char* input, std::size_t count,
                            std::uint32_t spacesPerTab, unsigned char* out,
                            ConversionCounters& counters);
