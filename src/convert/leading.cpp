// The conversion of indentation only. A line's indentation is walked run by run; the
// rest of the line is passed over to its end a word at a time (with memchr when it is
// long), and copied in bulk with everything else that stays as it is.
#include "convert/leading.hpp"

#include "convert/kernels.hpp"
#include "convert/sink.hpp"
#include "convert/words.hpp"

#include <cstring>

namespace {

// Where the run of spaces from input[at] ends: most runs of indentation end within a
// word, which is asked first.
std::size_t runEnd(const unsigned char* input, std::size_t at, std::size_t end) {
    if (at + 8 > end) return spaceRunEnd(input, at, end);
    std::uint64_t others = ~zeroBytes(load64(input + at) ^ spaceWord) & everyByte(0x80);
    return others != 0 ? at + firstMarkedByte(others) : spaceRunEnd(input, at + 8, end);
}

std::uint64_t tabsOf(const RunDivider& divider, std::size_t length) {
    if (length <= UINT32_MAX) return tabsIn(divider, static_cast<std::uint32_t>(length));
    return length / divider.divisor;
}

constexpr std::uint64_t newlineWord = everyByte('\n');

// Where the line that input[at] is in ends: just after its newline, or end.
std::size_t lineEnd(const unsigned char* input, std::size_t at, std::size_t end) {
    // Most lines end within a few words; a long one is left to memchr.
    for (std::size_t word = 0; word < 4 && at + 8 <= end; ++word, at += 8)
        if (std::uint64_t marks = zeroBytes(load64(input + at) ^ newlineWord); marks != 0)
            return at + firstMarkedByte(marks) + 1;
    const void* newline = std::memchr(input + at, '\n', end - at);
    return newline == nullptr
               ? end
               : static_cast<std::size_t>(static_cast<const unsigned char*>(newline) - input) + 1;
}

// Converts input[at..end) with no run held back at its start, so that every byte read
// gives at most one written: out has room for end - at bytes.
std::size_t convertLines(const unsigned char* input, std::size_t at, std::size_t end,
                         const RunDivider& divider, LeadingState& state, unsigned char* out) {
    const std::size_t room = end - at;
    std::size_t written = 0;
    std::size_t copyFrom = at; // what stays as it is from here has not been copied yet
    auto copyUpTo = [&](std::size_t to) {
        std::memcpy(out + written, input + copyFrom, to - copyFrom);
        written += to - copyFrom;
        copyFrom = to;
    };
    while (at < end) {
        if (!state.inIndentation) {
            at = lineEnd(input, at, end);
            state.inIndentation = input[at - 1] == '\n';
            continue;
        }
        unsigned char byte = input[at];
        if (byte != ' ') {
            // A tab or a line's end keeps the indentation going; any other byte ends it.
            state.inIndentation = byte == '\t' || byte == '\n';
            ++at;
            continue;
        }
        std::size_t runEnd = ::runEnd(input, at, end);
        std::size_t length = runEnd - at;
        if (length >= divider.divisor || runEnd == end) {
            std::uint64_t tabs = tabsOf(divider, length);
            auto rest = static_cast<std::size_t>(length - tabs * divider.divisor);
            copyUpTo(at);
            if (tabs <= 8 && written + 8 <= room)
                store64(out + written, everyByte('\t'));
            else
                std::memset(out + written, '\t', tabs);
            written += tabs;
            state.bytesChanged += 3 * tabs;
            if (runEnd == end) {
                // It may go on in the next piece.
                state.pendingSpaces = static_cast<std::uint32_t>(rest);
                return written;
            }
            copyFrom = runEnd - rest; // the spaces left over stay as they are
        }
        at = runEnd;
    }
    copyUpTo(end);
    return written;
}

} // namespace

LeadingStep convertLeading(const unsigned char* input, std::size_t count,
                           std::uint32_t spacesPerTab, LeadingState& state, unsigned char* out,
                           std::size_t room) {
    if (count == 0) return {0, 0};
    const RunDivider divider = runDivider(spacesPerTab == 0 ? 1 : spacesPerTab);
    std::size_t at = 0;
    std::size_t written = 0;
    if (state.pendingSpaces > 0) {
        // The run held back goes on over this piece's first spaces, as far as the room
        // goes: it gives fewer tabs than it takes spaces.
        std::size_t more = spaceRunEnd(input, 0, count < room ? count : room);
        std::uint64_t run = state.pendingSpaces + static_cast<std::uint64_t>(more);
        std::uint64_t tabs = run / divider.divisor;
        std::memset(out, '\t', tabs);
        written = tabs;
        state.bytesChanged += 3 * tabs;
        state.pendingSpaces = static_cast<std::uint32_t>(run - tabs * divider.divisor);
        at = more;
        if (at == count || at == room) return {at, written};
        // A byte other than a space ends it: the spaces left over stay spaces.
        std::size_t put =
            state.pendingSpaces < room - written ? state.pendingSpaces : room - written;
        std::memset(out + written, ' ', put);
        written += put;
        state.pendingSpaces -= static_cast<std::uint32_t>(put);
        if (state.pendingSpaces > 0) return {at, written};
    }
    std::size_t end = count - at < room - written ? count : at + room - written;
    written += convertLines(input, at, end, divider, state, out + written);
    return {end, written};
}

void convertLeadingBlock(const unsigned char* input, std::size_t count, std::uint32_t spacesPerTab,
                         LeadingState& state, OutputBuffer& output) {
    while (count > 0 && !output.stopped) {
        if (output.used == sizeof output.bytes) flushOutput(output);
        LeadingStep step =
            convertLeading(input, count, spacesPerTab, state, output.bytes + output.used,
                           sizeof output.bytes - output.used);
        output.used += step.written;
        input += step.read;
        count -= step.read;
    }
}

void finishLeading(LeadingState& state, OutputBuffer& output) {
    writeRepeated(output, ' ', state.pendingSpaces);
    state.pendingSpaces = 0;
    state.inIndentation = false;
}
