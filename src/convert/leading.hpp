// The conversion of indentation only: runs of spacesPerTab spaces become tabs before a
// line's first byte other than a space or a tab; the rest of each line is copied.
#pragma once

#include <cstddef>
#include <cstdint>

// What goes on from one piece of the input to the next.
struct LeadingState {
    bool inIndentation = true;       // no byte but spaces and tabs yet on this line
    std::uint32_t pendingSpaces = 0; // indentation spaces read and not yet written
    std::uint64_t bytesChanged = 0;  // 3 for each tab written, as the whole conversion counts
};

struct LeadingStep {
    std::size_t read;    // bytes of the input taken
    std::size_t written; // bytes put into the output
};

// Converts input[0..count) into out[0..room), going on from state. It takes the whole
// input when room holds count + state.pendingSpaces bytes; with less it stops where
// the room ends, and goes on from input + read at the next call (any room of at least
// one byte takes or gives something). Spaces of a tab not yet whole at the end are held
// back in state; at the end of the input the pendingSpaces left are written as spaces.
// As in the whole conversion, runs count as they come and 0 spaces per tab is 1.
LeadingStep convertLeading(const unsigned char* input, std::size_t count,
                           std::uint32_t spacesPerTab, LeadingState& state, unsigned char* out,
                           std::size_t room);

struct OutputBuffer;

// The same into a buffer, handing it to its sink as it fills; the state's bytesChanged
// counts a tab before the sink takes it.
void convertLeadingBlock(const unsigned char* input, std::size_t count, std::uint32_t spacesPerTab,
                         LeadingState& state, OutputBuffer& output);
// Writes the spaces held back at the end of the input, or before a byte that no
// conversion reads (a hole): the line's indentation ends there.
void finishLeading(LeadingState& state, OutputBuffer& output);
