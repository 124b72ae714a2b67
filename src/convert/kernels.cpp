// The portable kernels, a word at a time: run by run, and the byte map for one space
// to a tab. And the choice of kernel, a plain function of the processor's features.
#include "convert/kernels.hpp"

#include "convert/words.hpp"

#include <cstring>

namespace {

// Where the next run that may change the output starts: two spaces in a row, one
// space when each space is a tab, or a space at the very end (it may go on later).
std::size_t nextRunStart(const unsigned char* input, std::size_t from, std::size_t count,
                         std::uint32_t spacesPerTab) {
    std::size_t at = from;
    while (at + 9 <= count) {
        std::uint64_t marks = zeroBytes(load64(input + at) ^ spaceWord);
        if (spacesPerTab > 1) marks &= zeroBytes(load64(input + at + 1) ^ spaceWord);
        if (marks != 0) return at + firstMarkedByte(marks);
        at += 8;
    }
    for (; at < count; ++at)
        if (input[at] == ' ' && (spacesPerTab == 1 || at + 1 == count || input[at + 1] == ' '))
            return at;
    return count;
}

} // namespace

std::size_t convertRunByRun(const unsigned char* input, std::size_t count,
                            std::uint32_t spacesPerTab, unsigned char* out,
                            ConversionCounters& counters) {
    const RunDivider divider = runDivider(spacesPerTab);
    std::size_t written = 0;
    std::size_t copyFrom = 0; // input not yet copied starts here
    std::size_t at = 0;
    for (;;) {
        std::size_t start = nextRunStart(input, at, count, spacesPerTab);
        if (start == count) break;
        std::size_t end = spaceRunEnd(input, start + 1, count);
        if (end - start >= spacesPerTab || end == count) {
            std::memcpy(out + written, input + copyFrom, start - copyFrom);
            written += start - copyFrom;
            written += putRun(out + written, end - start, divider, end == count, counters);
            if (end == count) return written;
            copyFrom = end;
        }
        at = end;
    }
    std::memcpy(out + written, input + copyFrom, count - copyFrom);
    return written + count - copyFrom;
}

namespace {

// Each space becomes a tab where it stands: the output is as long as the input.
std::size_t byteMap(const unsigned char* input, std::size_t count, std::uint32_t,
                    unsigned char* out, ConversionCounters& counters) {
    std::uint64_t spaces = 0;
    std::size_t at = 0;
    for (; at + 8 <= count; at += 8) {
        std::uint64_t word = load64(input + at);
        std::uint64_t marks = zeroBytes(word ^ spaceWord);
        store64(out + at, word ^ (marks >> 7) * (' ' ^ '\t'));
        // The marks summed into the top byte: a popcount instruction the baseline
        // processor lacks would be a call into the compiler's runtime library.
        spaces += (marks >> 7) * everyByte(1) >> 56;
    }
    for (; at < count; ++at) {
        bool space = input[at] == ' ';
        out[at] = space ? '\t' : input[at];
        spaces += space ? 1 : 0;
    }
    counters.bytesChanged += 3 * spaces;
    return count;
}

} // namespace

const KernelEntry portableRuns = {"portable", {}, 1, anyRunLength, convertRunByRun};
const KernelEntry portableByteMap = {"portable byte map", {}, 1, 1, byteMap};

RunDivider runDivider(std::uint32_t spacesPerTab) {
    return {spacesPerTab, spacesPerTab > 1 ? UINT64_MAX / spacesPerTab + 1 : 0};
}

std::uint32_t tabsIn(const RunDivider& divider, std::uint32_t length) {
    if (divider.divisor == 1) return length;
    std::uint64_t high = (divider.reciprocal >> 32) * length;
    std::uint64_t low = (divider.reciprocal & 0xFFFFFFFFu) * length;
    return static_cast<std::uint32_t>((high + (low >> 32)) >> 32);
}

std::size_t putRun(unsigned char* out, std::size_t length, const RunDivider& divider,
                   bool reachesEnd, ConversionCounters& counters) {
    std::size_t tabs = tabsIn(divider, static_cast<std::uint32_t>(length));
    std::size_t rest = length - tabs * divider.divisor;
    std::memset(out, '\t', tabs);
    counters.bytesChanged += 3 * static_cast<std::uint64_t>(tabs);
    if (reachesEnd) {
        counters.pendingSpaces = static_cast<std::uint32_t>(rest);
        return tabs;
    }
    std::memset(out + tabs, ' ', rest);
    return tabs + rest;
}

std::size_t spaceRunEnd(const unsigned char* input, std::size_t at, std::size_t count) {
    // Four words a step: a long run goes at the speed of the loads.
    while (at + 32 <= count &&
           ((load64(input + at) ^ spaceWord) | (load64(input + at + 8) ^ spaceWord) |
            (load64(input + at + 16) ^ spaceWord) | (load64(input + at + 24) ^ spaceWord)) == 0)
        at += 32;
    while (at + 8 <= count) {
        std::uint64_t marks = ~zeroBytes(load64(input + at) ^ spaceWord) & everyByte(0x80);
        if (marks != 0) return at + firstMarkedByte(marks);
        at += 8;
    }
    while (at < count && input[at] == ' ')
        ++at;
    return at;
}

const KernelEntry& chooseKernel(ProcessorFeatures available, std::uint32_t spacesPerTab) {
    std::uint32_t perTab = spacesPerTab == 0 ? 1 : spacesPerTab;
    for (const KernelEntry* kernel : builtKernels())
        if (available.hasAll(kernel->needs) && kernel->fewestSpaces <= perTab &&
            perTab <= kernel->mostSpaces)
            return *kernel;
    return portableRuns; // the list ends with it; it converts every run length
}
