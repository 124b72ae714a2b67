// The conversion's buffer and its sink.
#include "convert/sink.hpp"

#include <cstring>

// Bytes still held are dropped, so flushOutput comes first where they matter.
void setSink(OutputBuffer& output, OutputSink sink) {
    output.sink = sink;
    output.stopped = false;
    output.used = 0;
}

void flushOutput(OutputBuffer& output) {
    std::size_t count = output.used;
    // Emptied even after the sink has stopped: the bytes are dropped, but callers still find room.
    output.used = 0;
    if (count > 0 && !output.stopped)
        output.stopped = !output.sink.take(output.sink.context, output.bytes, count);
}

void reserveOutput(OutputBuffer& output, std::size_t count) {
    // One flush frees at most the whole buffer, so count must not exceed its size.
    if (sizeof output.bytes - output.used < count) flushOutput(output);
}

void writeRepeated(OutputBuffer& output, unsigned char byte, std::uint64_t count) {
    while (count > 0 && !output.stopped) {
        // With 32 bytes of room and a count of 100, 32 fill the buffer, it is flushed, and 68 wait
        // for a later flush.
        if (output.used == sizeof output.bytes) flushOutput(output);
        std::size_t room = sizeof output.bytes - output.used;
        std::size_t piece = count < room ? static_cast<std::size_t>(count) : room;
        std::memset(output.bytes + output.used, byte, piece);
        output.used += piece;
        count -= piece;
    }
}
