// Opening a found file by its path, and copying its start, on Windows.
#include "batch/found_file.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

Result openFound(InputStream& input, int, const char* leaf) {
    return openInput(input, leaf);
}

void closeBeforeReplacing(InputStream& input) {
    closeInput(input);
}

Result copyFromStart(InputStream& input, OutputStream& output, std::uint64_t count) {
    // The reads go on from where they are once the start is copied.
    __int64 position = _lseeki64(input.fd, 0, SEEK_CUR);
    if (position < 0 || _lseeki64(input.fd, 0, SEEK_SET) != 0) return systemFailure(errno);
    Result copied = succeeded;
    for (std::uint64_t done = 0; done < count && output.writing;) {
        std::size_t room = sizeof output.buffer - output.used;
        std::size_t want = count - done < room ? static_cast<std::size_t>(count - done) : room;
        if (want > 1u << 30) want = 1u << 30;
        int got = _read(input.fd, output.buffer + output.used, static_cast<unsigned>(want));
        if (got <= 0) {
            copied = got < 0 ? systemFailure(errno) : refusal("it changed while it was read");
            break;
        }
        output.used += static_cast<std::size_t>(got);
        done += static_cast<std::uint64_t>(got);
        flushOutput(output);
    }
    if (_lseeki64(input.fd, position, SEEK_SET) != position && copied)
        copied = systemFailure(errno);
    if (copied && !output.writing) copied = output.writing;
    return copied;
}

int discardDescriptor() {
    // One for the whole process, for every job's dropped output: it holds nothing.
    static const int fd = _open("NUL", _O_WRONLY | _O_BINARY);
    return fd;
}
