// The conversion kernels on vectors: run by run, and the byte map for one space to a
// tab. This unit is compiled twice: for SSE2 with 16-byte vectors and for AVX2 with
// 32-byte ones (KERNEL_WIDTH), each with its own instruction set, so it uses nothing
// with linkage but its entries.
#include "base/x86/compiled_features.hpp"
#include "convert/kernels.hpp"
#include "convert/x86/kernel_entries.hpp"

#include <cstring>
#include <immintrin.h>

namespace {

#if KERNEL_WIDTH == 32
using Lanes = __m256i;
#define LOAD(at) _mm256_loadu_si256(reinterpret_cast<const Lanes*>(at))
#define STORE(at, value) _mm256_storeu_si256(reinterpret_cast<Lanes*>(at), value)
#define SPLAT(byte) _mm256_set1_epi8(byte)
#define EQUAL(a, b) _mm256_cmpeq_epi8(a, b)
#define MOVEMASK(a) _mm256_movemask_epi8(a)
#define AND(a, b) _mm256_and_si256(a, b)
#define XOR(a, b) _mm256_xor_si256(a, b)
#define ZERO() _mm256_setzero_si256()
#define SUB_BYTES(a, b) _mm256_sub_epi8(a, b)
#define ADD_WORDS(a, b) _mm256_add_epi64(a, b)
#define SUM_BYTES(a) _mm256_sad_epu8(a, _mm256_setzero_si256())
#define RUNS_ENTRY avx2Runs
#define BYTE_MAP_ENTRY avx2ByteMap
#define NAME "avx2"
#else
using Lanes = __m128i;
#define LOAD(at) _mm_loadu_si128(reinterpret_cast<const Lanes*>(at))
#define STORE(at, value) _mm_storeu_si128(reinterpret_cast<Lanes*>(at), value)
#define SPLAT(byte) _mm_set1_epi8(byte)
#define EQUAL(a, b) _mm_cmpeq_epi8(a, b)
#define MOVEMASK(a) _mm_movemask_epi8(a)
#define AND(a, b) _mm_and_si128(a, b)
#define XOR(a, b) _mm_xor_si128(a, b)
#define ZERO() _mm_setzero_si128()
#define SUB_BYTES(a, b) _mm_sub_epi8(a, b)
#define ADD_WORDS(a, b) _mm_add_epi64(a, b)
#define SUM_BYTES(a) _mm_sad_epu8(a, _mm_setzero_si128())
#define RUNS_ENTRY sse2Runs
#define BYTE_MAP_ENTRY sse2ByteMap
#define NAME "sse2"
#endif

constexpr std::size_t width = KERNEL_WIDTH;

void copyVector(unsigned char* to, const unsigned char* from) {
    STORE(to, LOAD(from));
}

unsigned spacesAt(const unsigned char* at) {
    return static_cast<unsigned>(MOVEMASK(EQUAL(LOAD(at), SPLAT(' '))));
}

// At most two vectors' worth; the second is seldom needed.
void fillShort(unsigned char* to, char byte, std::size_t count) {
    STORE(to, SPLAT(byte));
    if (count > width) STORE(to + width, SPLAT(byte));
}

std::size_t runEnd(const unsigned char* input, std::size_t at, std::size_t count) {
    constexpr unsigned allSpaces = width == 32 ? 0xFFFFFFFFu : 0xFFFFu;
    while (at + width <= count && spacesAt(input + at) == allSpaces)
        at += width;
    return spaceRunEnd(input, at, count);
}

// Converts as the portable kernel does, a window of one vector at a time. The window
// is copied unchecked; its runs are found with bit operations on one mask of spaces
// covering two vectors, so a run is seen whole unless it is very long. Where a run
// changes the output, the rest of the window is copied again behind it.
std::size_t runByRun(const unsigned char* input, std::size_t count, std::uint32_t spacesPerTab,
                     unsigned char* out, ConversionCounters& counters) {
    // Kept here, not in counters, which the output's stores might alias.
    std::uint64_t tabsWritten = 0;
    constexpr std::uint64_t window = width == 32 ? 0xFFFFFFFFu : 0xFFFFu;
    constexpr std::uint64_t bothVectors = width == 32 ? ~std::uint64_t{0} : 0xFFFFFFFFu;
    const RunDivider divider = runDivider(spacesPerTab);
    // Tabs and spaces left for every run a mask can hold.
    unsigned char tabsOf[2 * width + 1];
    unsigned char restOf[2 * width + 1];
    for (std::uint32_t length = 0; length <= 2 * width; ++length) {
        tabsOf[length] = static_cast<unsigned char>(tabsIn(divider, length));
        restOf[length] = static_cast<unsigned char>(length - tabsOf[length] * spacesPerTab);
    }
    std::size_t at = 0;
    std::size_t written = 0;
    while (at + 3 * width + 1 <= count) {
        copyVector(out + written, input + at);
        std::uint64_t spaces = spacesAt(input + at) |
                               static_cast<std::uint64_t>(spacesAt(input + at + width)) << width;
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
            fillShort(out + written, '\t', tabs);
            written += tabs;
            if (rest <= width) {
                // The spaces left over are the run's last ones: copied with what follows.
                copyVector(out + written, input + at + end - rest);
            } else {
                fillShort(out + written, ' ', rest);
                copyVector(out + written + rest, input + at + end);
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
    return written + convertRunByRun(input + at, count - at, spacesPerTab, out + written, counters);
}

// Each space becomes a tab where it stands. The spaces are counted in bytes, each
// vector's matches (all ones) taken from them, and summed into words before a byte
// can overflow.
std::size_t byteMap(const unsigned char* input, std::size_t count, std::uint32_t,
                    unsigned char* out, ConversionCounters& counters) {
    const Lanes space = SPLAT(' ');
    const Lanes spaceToTab = SPLAT(' ' ^ '\t');
    Lanes sums = ZERO();
    std::size_t at = 0;
    while (at + width <= count) {
        std::size_t steps = (count - at) / width;
        if (steps > 255) steps = 255;
        Lanes inBytes = ZERO();
        for (; steps > 0; --steps, at += width) {
            Lanes bytes = LOAD(input + at);
            Lanes spaces = EQUAL(bytes, space);
            STORE(out + at, XOR(bytes, AND(spaces, spaceToTab)));
            inBytes = SUB_BYTES(inBytes, spaces);
        }
        sums = ADD_WORDS(sums, SUM_BYTES(inBytes));
    }
    std::uint64_t words[width / 8];
    std::memcpy(words, &sums, sizeof words);
    std::uint64_t spaces = 0;
    for (std::uint64_t word : words)
        spaces += word;
    counters.bytesChanged += 3 * spaces;
    return at + portableByteMap.convert(input + at, count - at, 1, out + at, counters);
}

} // namespace

const KernelEntry RUNS_ENTRY = {NAME, compiledFeatures, 1, anyRunLength, runByRun};
const KernelEntry BYTE_MAP_ENTRY = {NAME " byte map", compiledFeatures, 1, 1, byteMap};
