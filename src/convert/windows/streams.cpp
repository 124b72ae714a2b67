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

std::size_t readBlock(InputStream& input) {
    if (input.fd < 0 || !input.reading) return 0;
    std::size_t size = readSize();
    DWORD got = 0;
    if (ReadFile(handleOf(input.fd), input.buffer, static_cast<DWORD>(size), &got, nullptr))
        return got;
    DWORD error = GetLastError();
    if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF)
        input.reading = systemFailure(errnoOf(error));
    return 0; // the writing end of a pipe closed: the end of the input
}

void flushOutput(OutputStream& output) {
    const unsigned char* bytes = output.buffer;
    std::size_t left = output.used;
    output.used = 0;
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
