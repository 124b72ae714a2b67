// The run's two byte streams: fixed buffers over file descriptors, errors kept
// with the stream so that the driver can report them once at the end.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t defaultBlockSize = 128 * 1024;
// Room for a whole converted block plus the vector kernels' overshoot.
inline constexpr std::size_t outputCapacity = 2 * defaultBlockSize + 256;

struct InputStream {
    int fd = -1;
    int error = 0;                            // errno of a failed read or close
    std::uint64_t position = 0;               // bytes handed to the conversion
    std::size_t blockSize = defaultBlockSize; // at most defaultBlockSize; tests set it small
    unsigned char buffer[defaultBlockSize];
};

struct OutputStream {
    int fd = -1;
    int error = 0; // errno of the first failed write, sync or close
    std::size_t used = 0;
    unsigned char buffer[outputCapacity];
};

enum class OutputOpening { opened, failed, sameAsInput };

// Opens for reading; false with errno set on failure.
bool openInput(InputStream& input, const char* path);
// Creates or empties the file, but never the input itself: that is refused untouched.
OutputOpening openOutput(OutputStream& output, const char* path, const InputStream& input);
// The input's length when it is a regular file; 0 when the system cannot tell.
std::uint64_t inputLength(const InputStream& input);

// Fills the input buffer; 0 at the end of the input or after a read error.
std::size_t readBlock(InputStream& input);

void writeRepeated(OutputStream& output, unsigned char byte, std::uint64_t count);
// Makes room for count more bytes in the buffer, writing out what it holds if needed.
void reserveOutput(OutputStream& output, std::size_t count);
void flushOutput(OutputStream& output);
// Writes everything out and asks the system to put it on the disk.
void syncOutput(OutputStream& output);

void closeInput(InputStream& input);
void closeOutput(OutputStream& output);
