// The conversion by masks, for runs of 2 to 8 spaces to a tab: 64 bytes at a time,
// the whole run structure is worked out with 64-bit operations, one set per residue
// of the position modulo the run length (side by side in vector lanes), and the kept
// bytes are packed: by byte shuffles with AVX2, by the processor's own compress with
// AVX-512. No branch depends on where a run starts or ends, which is what costs the
// run-by-run kernels most on text that is dense with indentation. This unit is
// compiled twice, for AVX2 and for AVX-512 (with VBMI2), each with BMI1, BMI2,
// POPCNT and LZCNT.
#include "base/x86/compiled_features.hpp"
#include "convert/kernels.hpp"
#include "convert/x86/kernel_entries.hpp"

#include <cstring>
#include <immintrin.h>

namespace {

constexpr std::size_t chunkSize = 64;

// residue.of[r]: the positions p of a chunk with p mod n == r.
template <std::uint32_t n> struct Residues { std::uint64_t of[n]; };
template <std::uint32_t n> constexpr Residues<n> residues() {
    Residues<n> residue{};
    for (std::uint32_t p = 0; p < chunkSize; ++p)
        residue.of[p % n] |= std::uint64_t{1} << p;
    return residue;
}

// For one lane per residue r of a run's start: the starts it takes, and where its
// runs have their tabs, at p + n - 1, p + 2n - 1, ... Lanes past n take nothing.
template <std::uint32_t n> struct StartLanes {
    alignas(64) std::uint64_t starts[8];
    alignas(64) std::uint64_t tabs[8];
};
template <std::uint32_t n> constexpr StartLanes<n> startLanes() {
    StartLanes<n> lanes{};
    Residues<n> residue = residues<n>();
    for (std::uint32_t r = 0; r < n; ++r) {
        lanes.starts[r] = residue.of[r];
        lanes.tabs[r] = residue.of[(r + n - 1) % n];
    }
    return lanes;
}

#if defined(__AVX512VBMI2__) && defined(__AVX512BW__)
#define ENTRY avx512Masks
#define NAME "avx512 masks"

struct Chunk {
    __m512i bytes;
};

Chunk loadChunk(const unsigned char* at) {
    return {_mm512_loadu_si512(at)};
}

void storeChunk(unsigned char* at, const Chunk& chunk) {
    _mm512_storeu_si512(at, chunk.bytes);
}

// The spaces as bits, bit i for byte i.
std::uint64_t spacesIn(const Chunk& chunk) {
    return _mm512_cmpeq_epi8_mask(chunk.bytes, _mm512_set1_epi8(' '));
}

// Packs the bytes that keep says to the front of out, the tab bits turned into tabs;
// returns the bytes written. Stores 64 bytes whatever it keeps.
std::size_t pack(const Chunk& chunk, std::uint64_t keep, std::uint64_t tabs, unsigned char* out) {
    __m512i tabbed = _mm512_mask_mov_epi8(chunk.bytes, tabs, _mm512_set1_epi8('\t'));
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, tabbed));
    return static_cast<std::size_t>(_mm_popcnt_u64(keep));
}

// The tabs of the runs that start in the chunk: in each lane, adding the starts of one
// residue carries through their runs, which the spaces then keep; eight lanes at once.
template <std::uint32_t n> std::uint64_t tabsOfStarts(std::uint64_t spaces, std::uint64_t starts) {
    static constexpr StartLanes<n> lanes = startLanes<n>();
    __m512i space = _mm512_set1_epi64(static_cast<long long>(spaces));
    __m512i carriedThrough =
        _mm512_add_epi64(space, _mm512_and_si512(_mm512_set1_epi64(static_cast<long long>(starts)),
                                                 _mm512_load_si512(lanes.starts)));
    // spaces & ~carriedThrough & tabs, lane by lane
    __m512i tabs =
        _mm512_ternarylogic_epi64(space, carriedThrough, _mm512_load_si512(lanes.tabs), 0x20);
    __m256i four = _mm256_or_si256(_mm512_maskz_extracti64x4_epi64(0xFF, tabs, 0),
                                   _mm512_maskz_extracti64x4_epi64(0xFF, tabs, 1));
    __m128i two = _mm_or_si128(_mm256_castsi256_si128(four), _mm256_extracti128_si256(four, 1));
    return static_cast<std::uint64_t>(
        _mm_cvtsi128_si64(_mm_or_si128(two, _mm_unpackhi_epi64(two, two))));
}
#else
#define ENTRY avx2Masks
#define NAME "avx2 masks"

struct Chunk {
    __m256i low;
    __m256i high;
};

Chunk loadChunk(const unsigned char* at) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32))};
}

void storeChunk(unsigned char* at, const Chunk& chunk) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), chunk.low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 32), chunk.high);
}

std::uint64_t spacesIn(const Chunk& chunk) {
    const __m256i spaces = _mm256_set1_epi8(' ');
    auto low =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk.low, spaces)));
    auto high =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk.high, spaces)));
    return low | static_cast<std::uint64_t>(high) << 32;
}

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

// The 32 bits of a mask as 32 bytes of all ones or zeros.
__m256i bytesOf(std::uint32_t bits) {
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                            2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i select = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ULL));
    __m256i each = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)), spread);
    return _mm256_cmpeq_epi8(_mm256_and_si256(each, select), select);
}

std::size_t pack(const Chunk& chunk, std::uint64_t keep, std::uint64_t tabs, unsigned char* out) {
    const __m256i tabFromSpace = _mm256_set1_epi8(' ' ^ '\t');
    alignas(32) unsigned char bytes[64];
    __m256i low = _mm256_and_si256(bytesOf(static_cast<std::uint32_t>(tabs)), tabFromSpace);
    __m256i high = _mm256_and_si256(bytesOf(static_cast<std::uint32_t>(tabs >> 32)), tabFromSpace);
    _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), _mm256_xor_si256(chunk.low, low));
    _mm256_store_si256(reinterpret_cast<__m256i*>(bytes + 32), _mm256_xor_si256(chunk.high, high));
    unsigned char* start = out;
    for (std::size_t group = 0; group < 8; ++group) {
        auto kept = static_cast<unsigned>(keep >> (8 * group)) & 0xFF;
        __m128i piece = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + 8 * group));
        piece = _mm_shuffle_epi8(
            piece, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(packTable.order[kept])));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), piece);
        out += _mm_popcnt_u32(kept);
    }
    return static_cast<std::size_t>(out - start);
}

// The tabs of the runs that start in the chunk: in each lane, adding the starts of one
// residue carries through their runs, which the spaces then keep; four lanes at once.
template <std::uint32_t n> std::uint64_t tabsOfStarts(std::uint64_t spaces, std::uint64_t starts) {
    static constexpr StartLanes<n> lanes = startLanes<n>();
    __m256i space = _mm256_set1_epi64x(static_cast<long long>(spaces));
    __m256i start = _mm256_set1_epi64x(static_cast<long long>(starts));
    auto fourLanes = [&](int first) {
        __m256i carriedThrough = _mm256_add_epi64(
            space, _mm256_and_si256(start, _mm256_load_si256(reinterpret_cast<const __m256i*>(
                                               lanes.starts + first))));
        return _mm256_and_si256(
            _mm256_andnot_si256(carriedThrough, space),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.tabs + first)));
    };
    __m256i tabs = fourLanes(0);
    if constexpr (n > 4) tabs = _mm256_or_si256(tabs, fourLanes(4));
    __m128i two = _mm_or_si128(_mm256_castsi256_si128(tabs), _mm256_extracti128_si256(tabs, 1));
    return static_cast<std::uint64_t>(
        _mm_cvtsi128_si64(_mm_or_si128(two, _mm_unpackhi_epi64(two, two))));
}
#endif

// For the length so far of the run at a chunk's end, less than a chunk and n: its
// spaces after its last tab, which are held back, as a count and as the chunk's top bits.
template <std::uint32_t n> struct HeldBack {
    std::uint64_t bits[chunkSize + n];
    std::uint8_t count[chunkSize + n];
};
template <std::uint32_t n> constexpr HeldBack<n> heldBackTable() {
    HeldBack<n> table{};
    for (std::uint32_t length = 0; length < chunkSize + n; ++length) {
        std::uint32_t rest = length % n;
        table.count[length] = static_cast<std::uint8_t>(rest);
        table.bits[length] = rest == 0 ? 0 : ~std::uint64_t{0} << (chunkSize - rest);
    }
    return table;
}

// tabs >> 1 | tabs >> 2 | ... | tabs >> (n - 1): the n - 1 bits below each tab. In
// about log n steps, or for longer groups by one multiplication of 128 bits, exact
// since tabs stand at least n apart and so no two products of a bit overlap.
template <std::uint32_t n> std::uint64_t groupsOf(std::uint64_t tabs) {
    if constexpr (n > 4) {
        unsigned long long high = 0;
        unsigned long long low = _mulx_u64(tabs, (std::uint64_t{1} << (n - 1)) - 1, &high);
        return (low >> (n - 1)) | (static_cast<std::uint64_t>(high) << (65 - n));
    } else {
        std::uint64_t spread = tabs >> 1;
        std::uint32_t covered = 1;
        for (; 2 * covered <= n - 1; covered *= 2)
            spread |= spread >> covered;
        if (covered < n - 1) spread |= spread >> (n - 1 - covered);
        return spread;
    }
}

// One kernel per run length, so that every loop over residues unrolls.
template <std::uint32_t n>
std::size_t masksFor(const unsigned char* input, std::size_t count, unsigned char* out,
                     ConversionCounters& counters) {
    static constexpr Residues<n> residue = residues<n>();
    static constexpr HeldBack<n> heldBack = heldBackTable<n>();

    std::size_t written = 0;
    std::size_t at = 0;
    std::uint64_t carried = 0; // all ones when the byte before this chunk was a space
    std::uint32_t held = 0;    // that run's spaces not yet in a whole group, held back
    // A chunk that may change: every step is done whatever its runs, since a branch on
    // where they stand would be mispredicted.
    auto convertChunk = [&](const Chunk& bytes, std::uint64_t spaces) {
        // The run going on from the chunk before, and the starts of the others.
        std::uint64_t goingOn = spaces & ~(spaces + 1) & carried;
        std::uint64_t starts = spaces & ~(spaces << 1) & ~goingOn;
        std::uint64_t tabs = (goingOn & residue.of[n - 1 - held]) | tabsOfStarts<n>(spaces, starts);
        // The spaces before each tab are its group, gone into it.
        std::uint64_t gone = groupsOf<n>(tabs);
        // The run at the end, if it goes on past the chunk, holds back its spaces after
        // its last tab: worked out from its length alone, so that one chunk waits on
        // the one before only for this sum.
        // The run going on fills the chunk exactly when it reaches its last byte.
        auto endRun = static_cast<std::uint32_t>(_lzcnt_u64(~spaces));
        std::uint32_t length = endRun + (held & (0 - static_cast<std::uint32_t>(goingOn >> 63)));
        // The spaces held back before go out if their run ended short of a whole group.
        std::memset(out + written, ' ', 8);
        written += held & (0 - static_cast<std::uint32_t>((tabs & goingOn) == 0));
        written += pack(bytes, ~(gone | heldBack.bits[length]), tabs, out + written);
        carried = 0 - (spaces >> 63);
        held = heldBack.count[length];
    };
    // Eight chunks at a time, copied as they are when none may change (no two spaces in a
    // row, none at a chunk's end, none going on): a branch taken the same way for long
    // stretches of most texts, where one for each chunk would often be mispredicted.
    constexpr std::size_t group = 8;
    for (; at + group * chunkSize <= count; at += group * chunkSize) {
        Chunk bytes[group];
        std::uint64_t spaces[group];
        std::uint64_t mayChange = carried;
        for (std::size_t i = 0; i < group; ++i) {
            bytes[i] = loadChunk(input + at + i * chunkSize);
            spaces[i] = spacesIn(bytes[i]);
            mayChange |= (spaces[i] & (spaces[i] >> 1)) | (spaces[i] >> 63);
        }
        if (mayChange == 0) {
            for (std::size_t i = 0; i < group; ++i)
                storeChunk(out + written + i * chunkSize, bytes[i]);
            written += group * chunkSize;
            continue;
        }
        for (std::size_t i = 0; i < group; ++i)
            convertChunk(bytes[i], spaces[i]);
    }
    for (; at + chunkSize <= count; at += chunkSize) {
        const Chunk bytes = loadChunk(input + at);
        convertChunk(bytes, spacesIn(bytes));
    }
    // Each tab took n spaces into one byte, and the spaces held back are still out:
    // the tabs are counted from the lengths, not one by one in the loop.
    counters.bytesChanged += 3 * ((at - written - held) / (n - 1));
    // The rest, less than a chunk, goes on from the run held back, as between pieces.
    if (carried != 0) {
        std::size_t end = spaceRunEnd(input, at, count);
        std::uint32_t run = held + static_cast<std::uint32_t>(end - at);
        std::uint32_t tabs = run / n;
        std::memset(out + written, '\t', tabs);
        written += tabs;
        counters.bytesChanged += 3 * static_cast<std::uint64_t>(tabs);
        std::uint32_t rest = run % n;
        at = end;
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
        return masksFor<2>(input, count, out, counters);
    case 3:
        return masksFor<3>(input, count, out, counters);
    case 4:
        return masksFor<4>(input, count, out, counters);
    case 5:
        return masksFor<5>(input, count, out, counters);
    case 6:
        return masksFor<6>(input, count, out, counters);
    case 7:
        return masksFor<7>(input, count, out, counters);
    case 8:
        return masksFor<8>(input, count, out, counters);
    default: // not chosen for other run lengths
        return convertRunByRun(input, count, spacesPerTab, out, counters);
    }
}

} // namespace

const KernelEntry ENTRY = {NAME, compiledFeatures, 2, 8, masks};
