// The conversion by masks, for runs of 2 to 8 spaces to a tab: 64 bytes at a time,
// the whole run structure is worked out with 64-bit operations, one set per residue
// of the position modulo the run length, and the kept bytes are packed with byte
// shuffles. No branch depends on where a run starts or ends, which is what costs the
// run-by-run kernels most on text that is dense with indentation.
// Compiled for AVX2 with BMI1, BMI2, POPCNT and LZCNT; chosen only where the processor
// has them all.
#include "base/x86/compiled_features.hpp"
#include "convert/kernels.hpp"
#include "convert/x86/kernel_entries.hpp"

#include <cstring>
#include <immintrin.h>

namespace {

constexpr std::size_t chunk = 64;

// For each mask of 8 bytes to keep: the shuffle that packs them to the front.
struct PackTable {
    alignas(16) unsigned char order[256][8];
};
constexpr PackTable packTable = [] {
    PackTable table{};
    for (int mask = 0; mask < 256; ++mask) {
        int next = 0;
        for (int byte = 0; byte < 8; ++byte)
            if ((mask & (1 << byte)) != 0)
                table.order[mask][next++] = static_cast<unsigned char>(byte);
        for (; next < 8; ++next)
            table.order[mask][next] = 0x80; // zero: past the packed bytes
    }
    return table;
}();

// The 64 bytes' spaces as bits, bit i for byte i.
std::uint64_t spacesIn(const unsigned char* at) {
    const __m256i spaces = _mm256_set1_epi8(' ');
    auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), spaces)));
    auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32)), spaces)));
    return low | static_cast<std::uint64_t>(high) << 32;
}

// The 32 bits of a mask as 32 bytes of all ones or zeros.
__m256i bytesOf(std::uint32_t bits) {
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                            2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i select = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ULL));
    __m256i each = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)), spread);
    return _mm256_cmpeq_epi8(_mm256_and_si256(each, select), select);
}

// Packs the 64 bytes at input that keep says into out, the tab bits turned into tabs;
// returns the bytes written.
std::size_t pack(const unsigned char* input, std::uint64_t keep, std::uint64_t tabs,
                 unsigned char* out) {
    const __m256i tabFromSpace = _mm256_set1_epi8(' ' ^ '\t');
    alignas(32) unsigned char bytes[chunk];
    for (int half = 0; half < 2; ++half) {
        __m256i part = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(input + 32 * half));
        __m256i tabbed = bytesOf(static_cast<std::uint32_t>(tabs >> (32 * half)));
        part = _mm256_xor_si256(part, _mm256_and_si256(tabbed, tabFromSpace));
        _mm256_store_si256(reinterpret_cast<__m256i*>(bytes + 32 * half), part);
    }
    unsigned char* start = out;
    for (int group = 0; group < 8; ++group) {
        auto kept = static_cast<unsigned>(keep >> (8 * group)) & 0xFF;
        __m128i piece = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + 8 * group));
        piece = _mm_shuffle_epi8(
            piece, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(packTable.order[kept])));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), piece);
        out += _mm_popcnt_u32(kept);
    }
    return static_cast<std::size_t>(out - start);
}

// The bits from bit from up; none for 64. Without a branch, as it varies with the text.
std::uint64_t bitsFrom(unsigned from) {
    return (~std::uint64_t{0} << (from & 63)) & (0 - static_cast<std::uint64_t>(from < 64));
}

// residue.of[r]: the positions p of a chunk with p mod n == r.
template <std::uint32_t n> struct Residues { std::uint64_t of[n]; };
template <std::uint32_t n> constexpr Residues<n> residues() {
    Residues<n> residue{};
    for (std::uint32_t p = 0; p < chunk; ++p)
        residue.of[p % n] |= std::uint64_t{1} << p;
    return residue;
}

// One kernel per run length, so that every loop over residues unrolls.
template <std::uint32_t n>
std::size_t maskKernelFor(const unsigned char* input, std::size_t count, unsigned char* out,
                          ConversionCounters& counters) {
    static constexpr Residues<n> residue = residues<n>();

    std::size_t written = 0;
    std::size_t at = 0;
    std::uint64_t tabsWritten = 0;
    std::uint64_t carried = 0; // all ones when the byte before this chunk was a space
    std::uint32_t held = 0;    // that run's spaces not yet in a whole group, held back
    // Every step is done for every chunk that may change, whatever its runs: a branch
    // on where they stand would be mispredicted.
    for (; at + chunk <= count; at += chunk) {
        std::uint64_t spaces = spacesIn(input + at);
        // No two spaces in a row, none at the end and none going on: copied as it is.
        if (((spaces & (spaces >> 1)) | (spaces >> 63) | carried) == 0) {
            std::memcpy(out + written, input + at, chunk);
            written += chunk;
            continue;
        }
        // The run going on from the chunk before, and the starts of the others.
        std::uint64_t goingOn = spaces & ~(spaces + 1) & carried;
        std::uint64_t starts = spaces & ~(spaces << 1) & ~goingOn;
        // A run starting at p has its tabs at p + n - 1, p + 2n - 1, ... while it lasts.
        std::uint64_t tabs = goingOn & residue.of[n - 1 - held];
        for (std::uint32_t start = 0; start < n; ++start) {
            std::uint64_t runs = spaces & ~(spaces + (starts & residue.of[start]));
            tabs |= runs & residue.of[(start + n - 1) % n];
        }
        // The spaces before each tab are its group, gone into it.
        std::uint64_t gone = 0;
        for (std::uint32_t back = 1; back < n; ++back)
            gone |= tabs >> back;
        // The run at the end, if it goes on past the chunk, and its spaces not yet in a
        // group: those after its last tab.
        std::uint64_t endsInSpace = 0 - (spaces >> 63);
        unsigned highestOther = 64 - static_cast<unsigned>(_lzcnt_u64(~spaces));
        std::uint64_t last = spaces & endsInSpace & bitsFrom(highestOther);
        unsigned afterTab = 64 - static_cast<unsigned>(_lzcnt_u64(tabs & last));
        std::uint64_t heldNow = last & bitsFrom(afterTab);
        // The spaces held back before go out if their run ended short of a whole group.
        std::memset(out + written, ' ', 8);
        written += held & (0 - static_cast<std::uint32_t>((tabs & goingOn) == 0));
        written += pack(input + at, ~gone & ~heldNow, tabs, out + written);
        tabsWritten += static_cast<std::uint64_t>(_mm_popcnt_u64(tabs));
        carried = endsInSpace;
        held = static_cast<std::uint32_t>(_mm_popcnt_u64(heldNow));
    }
    counters.bytesChanged += 3 * tabsWritten;
    // The rest, less than a chunk, goes on from the run held back, as between pieces.
    if (carried != 0) {
        std::size_t more = spaceRunEnd(input, at, count) - at;
        std::uint64_t run = held + static_cast<std::uint64_t>(more);
        std::uint64_t tabs = run / n;
        std::memset(out + written, '\t', tabs);
        written += tabs;
        counters.bytesChanged += 3 * tabs;
        std::uint32_t rest = static_cast<std::uint32_t>(run % n);
        at += more;
        if (at == count) {
            counters.pendingSpaces = rest;
            return written;
        }
        std::memset(out + written, ' ', rest);
        written += rest;
    }
    return written + convertRunByRun(input + at, count - at, n, out + written, counters);
}

std::size_t masks(const unsigned char* input, std::size_t count, std::uint32_t spacesPerTab,
                  unsigned char* out, ConversionCounters& counters) {
    switch (spacesPerTab) {
    case 2:
        return maskKernelFor<2>(input, count, out, counters);
    case 3:
        return maskKernelFor<3>(input, count, out, counters);
    case 4:
        return maskKernelFor<4>(input, count, out, counters);
    case 5:
        return maskKernelFor<5>(input, count, out, counters);
    case 6:
        return maskKernelFor<6>(input, count, out, counters);
    case 7:
        return maskKernelFor<7>(input, count, out, counters);
    case 8:
        return maskKernelFor<8>(input, count, out, counters);
    default: // not chosen for other run lengths
        return convertRunByRun(input, count, spacesPerTab, out, counters);
    }
}

} // namespace

const KernelEntry avx2Masks = {"avx2 masks", compiledFeatures, 2, 8, masks};
