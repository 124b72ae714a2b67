// Reading and writing on Windows handles, in binary always; each handle is also a C
// runtime descriptor, which is what the streams keep. Every failure is kept as the
// errno value that says the same; after a write error nothing more is written.
#include "convert/streams.hpp"

#include "convert/read_size.hpp"
#include "convert/streams_system.hpp"
#include "convert/windows/system.hpp"

// NTFS allocates well as data arrives: no room is set aside.
void setAsideRoom(OutputStream&, const InputStream&) {}
void giveBackRoom(OutputStream&) {}

std::size_t readBlock(InputStream& input, std::size_t most) {
    if (input.fd < 0 || !input.reading) return 0;
    std::size_t size = readSize();
    if (most > 0 && most < size) size = most;
    DWORD got = 0;
    if (ReadFile(handleOf(input.fd), input.buffer, static_cast<DWORD>(size), &got, nullptr))
        return got;
    DWORD error = GetLastError();
    if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF)
        input.reading = systemFailure(errnoOf(error));
    return 0; // the writing end of a pipe closed: the end of the input
}

void writeOutput(OutputStream& output, const unsigned char* bytes, std::size_t count) {
    std::size_t left = count;
    while (left > 0 && output.writing) {
        DWORD done = 0;
        if (!WriteFile(handleOf(output.fd), bytes, static_cast<DWORD>(left), &done, nullptr)) {
            output.writing = lastFailure();
        } else if (done == 0) {
            output.writing = systemFailure(EIO);
        } else {
            bytes += done;
            left -= done;
            output.written += done;
        }
    }
}
