// Where a conversion would first change its input. The search goes a word at a time
// from one place where a run long enough for a tab may stand to the next, and measures
// only the runs there; for indentation only, it looks back from such a run to its
// line's start, and passes over the rest of a line with memchr.
#include "convert/changes.hpp"

#include "convert/kernels.hpp"
#include "convert/words.hpp"

#include <cstring>
#include <utility>

namespace {

// Words cut into lanes of `lane` bytes: a run of 2 * lane - 1 spaces or more fills a
// whole lane wherever the lanes begin, so only lanes of spaces need a look.
template <unsigned lane>
constexpr std::uint64_t laneOnes = lane == 2   ? 0x0001000100010001ULL
                                   : lane == 4 ? 0x0000000100000001ULL
                                               : 1;
template <unsigned lane> constexpr std::uint64_t laneTops = laneOnes<lane> << (8 * lane - 1);

// Whether any lane of word is 0: cheaper than zeroLanes, and exact for that question.
template <unsigned lane> std::uint64_t anyZeroLane(std::uint64_t word) {
    return (word - laneOnes<lane>)&~word & laneTops<lane>;
}

// The top bit of each lane of word that is 0, and nothing elsewhere.
template <unsigned lane> std::uint64_t zeroLanes(std::uint64_t word) {
    constexpr std::uint64_t low = ~laneTops<lane>;
    return ~(((word & low) + low) | word | low);
}

// A byte of the next lane of spaces, from `from` on, or a run in the last bytes that no
// whole word holds: two spaces, or one at the very end; count where there is none.
template <unsigned lane>
std::size_t nextSpaceLane(const unsigned char* input, std::size_t from, std::size_t count) {
    std::size_t at = from;
    // Four words a step, asked only whether they hold such a lane; most text has none.
    while (at + 32 <= count) {
        std::uint64_t words[4] = {
            load64(input + at) ^ spaceWord, load64(input + at + 8) ^ spaceWord,
            load64(input + at + 16) ^ spaceWord, load64(input + at + 24) ^ spaceWord};
        if ((anyZeroLane<lane>(words[0]) | anyZeroLane<lane>(words[1]) |
             anyZeroLane<lane>(words[2]) | anyZeroLane<lane>(words[3])) != 0)
            for (std::size_t word = 0; word < 4; ++word)
                if (std::uint64_t marks = zeroLanes<lane>(words[word]); marks != 0)
                    return at + 8 * word + firstMarkedByte(marks);
        at += 32;
    }
    for (; at + 8 <= count; at += 8)
        if (std::uint64_t marks = zeroLanes<lane>(load64(input + at) ^ spaceWord); marks != 0)
            return at + firstMarkedByte(marks);
    for (; at < count; ++at)
        if (input[at] == ' ' && (at + 1 == count || input[at + 1] == ' ')) return at;
    return count;
}

// Where the next two spaces in a row begin, or a space alone at the very end (its run
// may go on in the next piece); count where there is neither.
std::size_t nextSpacePair(const unsigned char* input, std::size_t from, std::size_t count) {
    // Every byte and the next at once: a word against the word a byte on.
    std::size_t at = from;
    for (; at + 9 <= count; at += 8) {
        std::uint64_t pairs =
            (load64(input + at) ^ spaceWord) | (load64(input + at + 1) ^ spaceWord);
        if (std::uint64_t marks = zeroBytes(pairs); marks != 0) return at + firstMarkedByte(marks);
    }
    for (; at < count; ++at)
        if (input[at] == ' ' && (at + 1 == count || input[at + 1] == ' ')) return at;
    return count;
}

std::size_t nextSpace(const unsigned char* input, std::size_t from, std::size_t count) {
    const void* space = std::memchr(input + from, ' ', count - from);
    return space == nullptr
               ? count
               : static_cast<std::size_t>(static_cast<const unsigned char*>(space) - input);
}

// A place inside the next run that may make a tab: its spaces may begin before it.
std::size_t nextRun(const unsigned char* input, std::size_t from, std::size_t count,
                    std::uint32_t perTab) {
    if (perTab >= 15) return nextSpaceLane<8>(input, from, count);
    if (perTab >= 7) return nextSpaceLane<4>(input, from, count);
    if (perTab >= 3) return nextSpaceLane<2>(input, from, count);
    return perTab == 2 ? nextSpacePair(input, from, count) : nextSpace(input, from, count);
}

// Where the run of spaces that stands just before at begins, no earlier than from.
std::size_t runStart(const unsigned char* input, std::size_t from, std::size_t at) {
    while (at > from && input[at - 1] == ' ')
        --at;
    return at;
}

struct Walked {
    std::size_t at; // where the run making a tab begins, or the byte ending the indentation
    bool found;
};

// Walks through indentation from at, held spaces of a run standing just before it,
// over spaces, tabs and line ends: up to the first run that makes a tab, the first
// other byte, or the end, where held is the run that reaches it.
Walked walkIndentation(const unsigned char* input, std::size_t at, std::size_t count,
                       std::uint32_t perTab, std::uint32_t& held) {
    while (at < count) {
        unsigned char byte = input[at];
        if (byte == ' ') {
            std::size_t end = spaceRunEnd(input, at + 1, count);
            if (held + static_cast<std::uint64_t>(end - at) >= perTab) return {at, true};
            held = end == count ? held + static_cast<std::uint32_t>(end - at) : 0;
            at = end;
            continue;
        }
        if (byte != '\t' && byte != '\n') return {at, false};
        held = 0;
        ++at;
    }
    return {count, false};
}

std::size_t after(const unsigned char* input, const void* byte) {
    return static_cast<std::size_t>(static_cast<const unsigned char*>(byte) - input) + 1;
}

} // namespace

std::uint64_t findFirstChange(const unsigned char* input, std::size_t count,
                              std::uint32_t spacesPerTab, ChangeSearch& search) {
    if (count == 0) return noChange;
    const std::uint32_t perTab = spacesPerTab == 0 ? 1 : spacesPerTab;
    const std::uint64_t base = std::exchange(search.position, search.position + count);
    std::size_t at = 0;
    if (search.heldSpaces > 0) {
        std::size_t more = spaceRunEnd(input, 0, count);
        if (search.heldSpaces + static_cast<std::uint64_t>(more) >= perTab)
            return base - search.heldSpaces;
        if (more == count) {
            search.heldSpaces += static_cast<std::uint32_t>(more);
            return noChange;
        }
        search.heldSpaces = 0;
        at = more;
    }
    for (;;) {
        // A run found, or the one that reaches the end, which the next piece may go on.
        std::size_t inside = nextRun(input, at, count, perTab);
        std::size_t start = runStart(input, at, inside);
        if (start == count) return noChange;
        std::size_t end = spaceRunEnd(input, inside, count);
        if (end - start >= perTab) return base + start;
        if (end == count) {
            search.heldSpaces = static_cast<std::uint32_t>(end - start);
            return noChange;
        }
        at = end;
    }
}

std::uint64_t findFirstLeadingChange(const unsigned char* input, std::size_t count,
                                     std::uint32_t spacesPerTab, ChangeSearch& search) {
    if (count == 0) return noChange;
    const std::uint32_t perTab = spacesPerTab == 0 ? 1 : spacesPerTab;
    const std::uint64_t base = std::exchange(search.position, search.position + count);
    std::size_t at = 0; // a byte that ends an indentation, or the rest of a line
    if (search.inIndentation) {
        Walked walked = walkIndentation(input, 0, count, perTab, search.heldSpaces);
        if (walked.found) return base + walked.at - search.heldSpaces;
        if (walked.at == count) return noChange;
        at = walked.at;
    }
    for (;;) {
        // The rest of this line changes nothing.
        const void* newline = std::memchr(input + at, '\n', count - at);
        if (newline == nullptr) {
            search.inIndentation = false;
            search.heldSpaces = 0;
            return noChange;
        }
        std::size_t lineStart = after(input, newline);
        std::size_t inside = nextRun(input, lineStart, count, perTab);
        std::size_t start = runStart(input, lineStart, inside);
        // Only spaces and tabs may stand between the run and the start of its line.
        std::size_t from = start;
        while (from > lineStart && (input[from - 1] == ' ' || input[from - 1] == '\t'))
            --from;
        if (from > lineStart && input[from - 1] != '\n') {
            at = inside;
            continue;
        }
        std::uint32_t held = 0;
        Walked walked = walkIndentation(input, start, count, perTab, held);
        if (walked.found) return base + walked.at;
        if (walked.at == count) {
            search.inIndentation = true;
            search.heldSpaces = held;
            return noChange;
        }
        at = walked.at;
    }
}
