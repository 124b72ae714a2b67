// The portable kernel, a word at a time, and the choice of kernel for this processor.
#include "convert/kernels.hpp"

#include "convert/processor.hpp"

#include <cstring>

std::size_t portableKernel(const unsigned char* input, std::size_t count,
                           std::uint32_t spacesPerTab, unsigned char* out,
                           ConversionCounters& counters);
#if defined(__x86_64__) || defined(__i386__)
std::size_t sse2Kernel(const unsigned char*, std::size_t, std::uint32_t, unsigned char*,
                       ConversionCounters&);
std::size_t avx2Kernel(const unsigned char*, std::size_t, std::uint32_t, unsigned char*,
                       ConversionCounters&);
std::size_t maskKernel(const unsigned char*, std::size_t, std::uint32_t, unsigned char*,
                       ConversionCounters&);
#endif

namespace {

constexpr std::uint64_t everyByte(unsigned char byte) {
    return 0x0101010101010101ULL * byte;
}

std::uint64_t load64(const unsigned char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// 0x80 in each byte of word that is 0, and nothing elsewhere.
std::uint64_t zeroBytes(std::uint64_t word) {
    constexpr std::uint64_t low7 = everyByte(0x7F);
    return ~(((word & low7) + low7) | word | low7);
}

std::size_t firstMarkedByte(std::uint64_t marks) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return static_cast<std::size_t>(__builtin_clzll(marks)) / 8;
#else
    return static_cast<std::size_t>(__builtin_ctzll(marks)) / 8;
#endif
}

// Where the next run that may change the output starts: two spaces in a row, one
// space when each space is a tab, or a space at the very end (it may go on later).
std::size_t nextRunStart(const unsigned char* input, std::size_t from, std::size_t count,
                         std::uint32_t spacesPerTab) {
    constexpr std::uint64_t spaces = everyByte(' ');
    std::size_t at = from;
    while (at + 9 <= count) {
        std::uint64_t marks = zeroBytes(load64(input + at) ^ spaces);
        if (spacesPerTab > 1) marks &= zeroBytes(load64(input + at + 1) ^ spaces);
        if (marks != 0) return at + firstMarkedByte(marks);
        at += 8;
    }
    for (; at < count; ++at)
        if (input[at] == ' ' && (spacesPerTab == 1 || at + 1 == count || input[at + 1] == ' '))
            return at;
    return count;
}

std::size_t runEnd(const unsigned char* input, std::size_t at, std::size_t count) {
    while (at + 8 <= count && load64(input + at) == everyByte(' '))
        at += 8;
    while (at < count && input[at] == ' ')
        ++at;
    return at;
}

} // namespace

std::size_t putRun(unsigned char* out, std::size_t length, const RunDivider& divider,
                   bool reachesEnd, ConversionCounters& counters) {
    std::size_t tabs = divider.tabs(static_cast<std::uint32_t>(length));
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

std::size_t portableKernel(const unsigned char* input, std::size_t count,
                           std::uint32_t spacesPerTab, unsigned char* out,
                           ConversionCounters& counters) {
    const RunDivider divider(spacesPerTab);
    std::size_t written = 0;
    std::size_t copyFrom = 0; // input not yet copied starts here
    std::size_t at = 0;
    for (;;) {
        std::size_t start = nextRunStart(input, at, count, spacesPerTab);
        if (start == count) break;
        std::size_t end = runEnd(input, start + 1, count);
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

Kernel kernelFor(KernelKind kind) {
    switch (kind) {
    case KernelKind::portable:
        return portableKernel;
#if defined(__x86_64__) || defined(__i386__)
    case KernelKind::sse2:
        return processorHas(ProcessorFeature::sse2) ? sse2Kernel : nullptr;
    case KernelKind::avx2:
        return processorHas(ProcessorFeature::avx2) ? avx2Kernel : nullptr;
    case KernelKind::mask:
        return processorHas(ProcessorFeature::avx2) &&
                       processorHas(ProcessorFeature::popcntAndLzcnt)
                   ? maskKernel
                   : nullptr;
#endif
    default:
        return nullptr;
    }
}

namespace {
// Chosen once; a plain variable, since a guarded local static would need the C++
// runtime library at start-up for this alone.
Kernel chosenKernel = nullptr;
} // namespace

Kernel bestKernel() {
    if (chosenKernel == nullptr) {
        chosenKernel = kernelFor(KernelKind::mask);
        if (chosenKernel == nullptr) chosenKernel = kernelFor(KernelKind::avx2);
        if (chosenKernel == nullptr) chosenKernel = kernelFor(KernelKind::sse2);
        if (chosenKernel == nullptr) chosenKernel = kernelFor(KernelKind::portable);
    }
    return chosenKernel;
}
