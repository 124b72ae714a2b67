// Where the conversion's bytes go: a fixed buffer that the conversion fills, and a
// sink, a function and its context, that takes what the buffer holds when it is full
// and at the end. A file is one sink (streams.hpp); a job converting a file in place,
// or a test collecting the bytes, is another.
#pragma once

#include <cstddef>
#include <cstdint>

// A mebibyte goes to the sink at a time, and the vector kernels may write a little
// past what they keep.
inline constexpr std::size_t outputCapacity = (std::size_t{1} << 20) + 256;

struct OutputSink {
    // Takes count bytes; false when it takes no more, its owner knowing why.
    bool (*take)(void* context, const unsigned char* bytes, std::size_t count) = nullptr;
    void* context = nullptr;
};

struct OutputBuffer {
    OutputSink sink;
    bool stopped = false; // the sink took no more: nothing more is converted into it
    std::size_t used = 0;
    unsigned char bytes[outputCapacity];
};

// Empties the buffer and sends what follows to sink.
void setSink(OutputBuffer& output, OutputSink sink);
// Hands what the buffer holds to the sink, and empties it.
void flushOutput(OutputBuffer& output);
// Makes room for count more bytes, handing what the buffer holds over if needed.
void reserveOutput(OutputBuffer& output, std::size_t count);
void writeRepeated(OutputBuffer& output, unsigned char byte, std::uint64_t count);
