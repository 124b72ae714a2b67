// Where a conversion would first change its input. The search goes from one place
// where a run that may make a tab can begin to the next, a word at a time, and
// measures only those runs; for indentation only, it looks back from such a run to
// its line's start and passes over the rest of a line with memchr.
#include "convert/changes.hpp"

#include "convert/kernels.hpp"
#include "convert/words.hpp"

#include <cstring>
#include <utility>

namespace {

// Whether any byte of word is 0: cheaper than zeroBytes, and exact for that question.
std::uint64_t anyZeroByte(std::uint64_t word) {
    return (word - everyByte(1)) & ~word & everyByte(0x80);
}

// Zero in each byte that is a space followed by a space.
std::uint64_t pairsAt(const unsigned char* at) {
    return (load64(at) ^ spaceWord) | (load64(at + 1) ^ spaceWord);
}

// Where the next two spaces in a row begin, from `from` on, or a space alone at the
// very end (its run may go on in the next piece); count where there is neither.
std::size_t nextSpacePair(const unsigned char* input, std::size_t from, std::size_t count) {
    std::size_t at = from;
    // Four words a step, asked only whether they hold a pair; most text has none.
    while (at + 33 <= count) {
        std::uint64_t pairs[4] = {pairsAt(input + at), pairsAt(input + at + 8),
                                  pairsAt(input + at + 16), pairsAt(input + at + 24)};
        if ((anyZeroByte(pairs[0]) | anyZeroByte(pairs[1]) | anyZeroByte(pairs[2]) |
             anyZeroByte(pairs[3])) != 0)
            for (std::size_t word = 0; word < 4; ++word)
                if (std::uint64_t marks = zeroBytes(pairs[word]); marks != 0)
                    return at + 8 * word + firstMarkedByte(marks);
        at += 32;
    }
    while (at + 9 <= count) {
        if (std::uint64_t marks = zeroBytes(pairsAt(input + at)); marks != 0)
            return at + firstMarkedByte(marks);
        at += 8;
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

// Where the next run that may make a tab begins.
std::size_t nextRun(const unsigned char* input, std::size_t from, std::size_t count,
                    std::uint32_t perTab) {
    return perTab == 1 ? nextSpace(input, from, count) : nextSpacePair(input, from, count);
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
        std::size_t start = nextRun(input, at, count, perTab);
        if (start == count) return noChange;
        std::size_t end = spaceRunEnd(input, start + 1, count);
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
        std::size_t start = nextRun(input, lineStart, count, perTab);
        // Only spaces and tabs may stand between the run and the start of its line.
        std::size_t from = start;
        while (from > lineStart && (input[from - 1] == ' ' || input[from - 1] == '\t'))
            --from;
        if (from > lineStart && input[from - 1] != '\n') {
            at = start;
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
