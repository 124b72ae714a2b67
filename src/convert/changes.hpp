// Where a conversion would first change its input, found piece by piece without
// converting: a check stops reading there, and a file is written only from there on.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint64_t noChange = UINT64_MAX;

// What goes on from one piece of the input to the next.
struct ChangeSearch {
    std::uint64_t position = 0;   // input bytes searched before this piece
    std::uint32_t heldSpaces = 0; // the run of spaces that reaches the end of them
    bool inIndentation = true;    // indentation only: no byte but spaces and tabs yet on this line
};

// Searches input[0..count), the piece after search.position bytes: the position in the
// whole input where the run of spaces that makes the conversion's first tab begins
// (it may have begun in an earlier piece), or noChange when it changes nothing so far.
// Up to that position the output is the input; from there, a conversion started
// afresh gives the rest. Once a change is found the search of that input is over.
std::uint64_t findFirstChange(const unsigned char* input, std::size_t count,
                              std::uint32_t spacesPerTab, ChangeSearch& search);
// The same for the conversion of indentation only (leading.hpp).
std::uint64_t findFirstLeadingChange(const unsigned char* input, std::size_t count,
                                     std::uint32_t spacesPerTab, ChangeSearch& search);
