// The conversion: every run of spacesPerTab spaces becomes one tab, every other
// byte is copied. Works on blocks; the result is that of a byte-at-a-time loop.
#pragma once

#include "convert/sink.hpp"
#include "convert/streams.hpp"

#include <cstddef>
#include <cstdint>

struct ConversionCounters {
    std::uint32_t pendingSpaces = 0; // spaces read and not yet written
    // 3 for each tab written, counted before the sink takes the tab: while it is 0, what
    // the sink took is the input's own bytes.
    std::uint64_t bytesChanged = 0;
};

// The progress update after `position` input bytes, which returns the next position
// at which the display wants one, noMoreStops when only block ends remain. Its
// context is the display's own, which the conversion hands on and never reads.
struct ProgressHook {
    std::uint64_t (*update)(void* context, std::uint64_t position) = nullptr; // null: none
    void* context = nullptr;
};
inline constexpr std::uint64_t noMoreStops = UINT64_MAX;

// A block kernel: converts input[0..count) starting with no run held back, into out,
// which has room for count + kernelSlack bytes (kernels.hpp); returns the bytes written.
// A run reaching the end has its whole tabs written and the rest held back in
// counters.pendingSpaces. spacesPerTab is at least 1 here.
using Kernel = std::size_t (*)(const unsigned char* input, std::size_t count,
                               std::uint32_t spacesPerTab, unsigned char* out,
                               ConversionCounters& counters);

// Converts one piece of input whose run may go on from the previous piece and on into
// the next; what a run still holds back at the end stays in pendingSpaces.
void convertBlock(const unsigned char* input, std::size_t count, std::uint32_t spacesPerTab,
                  ConversionCounters& counters, OutputBuffer& output);
// The same with a given kernel, one that converts spacesPerTab (chooseKernel).
void convertBlockWith(Kernel kernel, const unsigned char* input, std::size_t count,
                      std::uint32_t spacesPerTab, ConversionCounters& counters,
                      OutputBuffer& output);
// Writes the spaces held back at the end of the input.
void finishConversion(ConversionCounters& counters, OutputBuffer& output);

// Reads the whole input, or up to a read error or the sink's refusal, converting it
// into output, and hands all of it to the sink. With a hook, calls it at every stop it
// asks for and at the end of every block.
void convertSpaceRuns(InputStream& input, OutputBuffer& output, std::uint32_t spacesPerTab,
                      ConversionCounters& counters, ProgressHook hook);
