// The streams' buffers, the same on every system: what is written goes into the
// output's buffer, which the system's part writes out when it is full.
#include "convert/streams.hpp"

#include <cstring>

bool isRegularFile(const FileIdentity& file) {
    return file.known && file.regular;
}

std::uint64_t inputLength(const InputStream& input) {
    if (!isRegularFile(input.opened) || input.opened.size < 0) return 0;
    return static_cast<std::uint64_t>(input.opened.size);
}

void reserveOutput(OutputStream& output, std::size_t count) {
    if (sizeof output.buffer - output.used < count) flushOutput(output);
}

void writeRepeated(OutputStream& output, unsigned char byte, std::uint64_t count) {
    while (count > 0 && output.error == 0) {
        if (output.used == sizeof output.buffer) flushOutput(output);
        std::size_t room = sizeof output.buffer - output.used;
        std::size_t piece = count < room ? static_cast<std::size_t>(count) : room;
        std::memset(output.buffer + output.used, byte, piece);
        output.used += piece;
        count -= piece;
    }
}
