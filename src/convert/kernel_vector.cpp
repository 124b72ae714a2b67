// The conversion kernel on vectors. This unit is compiled twice: for SSE2 with
// 16-byte vectors and for AVX2 with 32-byte ones (KERNEL_WIDTH), each with its
// own instruction set, so it uses nothing with linkage but its entry point.
#if defined(__x86_64__) || defined(__i386__)
#include "convert/kernels.hpp"

#include <cstring>
#include <immintrin.h>

std::size_t portableKernel(const unsigned char*, std::size_t, std::uint32_t, unsigned char*,
                           ConversionCounters&);

namespace {

#if KERNEL_WIDTH == 32
using Lanes = __m256i;
#define LOAD(at) _mm256_loadu_si256(reinterpret_cast<const Lanes*>(at))
#define STORE(at, value) _mm256_storeu_si256(reinterpret_cast<Lanes*>(at), value)
#define SPLAT(byte) _mm256_set1_epi8(byte)
#define EQUAL_MASK(a, b) _mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b))
#define KERNEL_NAME avx2Kernel
#else
using Lanes = __m128i;
#define LOAD(at) _mm_loadu_si128(reinterpret_cast<const Lanes*>(at))
#define STORE(at, value) _mm_storeu_si128(reinterpret_cast<Lanes*>(at), value)
#define SPLAT(byte) _mm_set1_epi8(byte)
#define EQUAL_MASK(a, b) _mm_movemask_epi8(_mm_cmpeq_epi8(a, b))
#define KERNEL_NAME sse2Kernel
#endif

struct Vector {
    static constexpr std::size_t width = KERNEL_WIDTH;
    static void copy(unsigned char* to, const unsigned char* from) { STORE(to, LOAD(from)); }
    static unsigned spaces(const unsigned char* at) {
        return static_cast<unsigned>(EQUAL_MASK(LOAD(at), SPLAT(' ')));
    }
    // At most two vectors' worth; the second is seldom needed.
    static void fillShort(unsigned char* to, char byte, std::size_t count) {
        STORE(to, SPLAT(byte));
        if (count > width) STORE(to + width, SPLAT(byte));
    }
};

std::size_t runEnd(const unsigned char* input, std::size_t at, std::size_t count) {
    constexpr std::uint64_t allSpaces = Vector::width == 32 ? 0xFFFFFFFFu : 0xFFFFu;
    while (at + Vector::width <= count && Vector::spaces(input + at) == allSpaces)
        at += Vector::width;
    while (at < count && input[at] == ' ')
        ++at;
    return at;
}

// Converts as portableKernel does, a window of one vector at a time. The window is
// copied unchecked; its runs are found with bit operations on one mask of spaces
// covering two vectors, so a run is seen whole unless it is very long. Where a run
// changes the output, the rest of the window is copied again behind it.
std::size_t vectorKernel(const unsigned char* input, std::size_t count, std::uint32_t spacesPerTab,
                         unsigned char* out, ConversionCounters& counters) {
    // Kept here, not in counters, which the output's stores might alias.
    std::uint64_t tabsWritten = 0;
    constexpr std::size_t width = Vector::width;
    constexpr std::uint64_t window = width == 32 ? 0xFFFFFFFFu : 0xFFFFu;
    constexpr std::uint64_t bothVectors = width == 32 ? ~std::uint64_t{0} : 0xFFFFFFFFu;
    const RunDivider divider(spacesPerTab);
    // Tabs and spaces left for every run a mask can hold.
    unsigned char tabsOf[2 * width + 1];
    unsigned char restOf[2 * width + 1];
    for (std::uint32_t length = 0; length <= 2 * width; ++length) {
        tabsOf[length] = static_cast<unsigned char>(divider.tabs(length));
        restOf[length] = static_cast<unsigned char>(length - tabsOf[length] * spacesPerTab);
    }
    std::size_t at = 0;
    std::size_t written = 0;
    while (at + 3 * width + 1 <= count) {
        Vector::copy(out + written, input + at);
        std::uint64_t spaces = Vector::spaces(input + at) |
                               static_cast<std::uint64_t>(Vector::spaces(input + at + width))
                                   << width;
        // Where a run that may change something starts: two spaces, or one when each is a tab.
        std::uint64_t marks = (spacesPerTab > 1 ? spaces & (spaces >> 1) : spaces) & window;
        std::size_t position = 0; // the window offset that out + written stands for
        bool longRun = false;
        // Every run takes the same path, whether it changes anything or not: cheaper
        // than a branch that cannot be predicted.
        while (marks != 0) {
            std::size_t start = static_cast<std::size_t>(__builtin_ctzll(marks));
            std::uint64_t after = (spaces ^ bothVectors) >> start;
            written += start - position;
            position = start;
            if (after == 0) { // goes on past the mask: measured below
                longRun = true;
                break;
            }
            std::size_t end = start + static_cast<std::size_t>(__builtin_ctzll(after));
            std::size_t tabs = tabsOf[end - start];
            std::size_t rest = restOf[end - start];
            Vector::fillShort(out + written, '\t', tabs);
            written += tabs;
            if (rest <= width) {
                // The spaces left over are the run's last ones: copied with what follows.
                Vector::copy(out + written, input + at + end - rest);
            } else {
                Vector::fillShort(out + written, ' ', rest);
                Vector::copy(out + written + rest, input + at + end);
            }
            written += rest;
            tabsWritten += tabs;
            position = end;
            marks &= ~std::uint64_t{0} << end;
        }
        if (longRun) {
            std::size_t end = runEnd(input, at + 2 * width, count);
            counters.bytesChanged += 3 * tabsWritten;
            tabsWritten = 0;
            written +=
                putRun(out + written, end - (at + position), divider, end == count, counters);
            if (end == count) return written;
            at = end;
            continue;
        }
        // A run across the window's end moves the next window to where it ends.
        std::size_t advance = position > width ? position : width;
        written += advance - position;
        at += advance;
    }
    counters.bytesChanged += 3 * tabsWritten;
    return written + portableKernel(input + at, count - at, spacesPerTab, out + written, counters);
}

} // namespace

std::size_t KERNEL_NAME(const unsigned char* input, std::size_t count, std::uint32_t spacesPerTab,
                        unsigned char* out, ConversionCounters& counters) {
    return vectorKernel(input, count, spacesPerTab, out, counters);
}
#endif
