// Opening a found file by its path, and copying its start, on Windows, where files are
// read as dense: a sparse file's holes are read as the NUL bytes they hold.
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

Result findHole(const InputStream&, std::uint64_t size, std::uint64_t& hole) {
    hole = size;
    return succeeded;
}

Result passHole(InputStream& input, std::uint64_t, std::uint64_t& dataAt) {
    dataAt = input.position;
    return succeeded;
}

Result leaveHole(OutputStream& output, std::uint64_t length) {
    static const unsigned char zeros[4096] = {};
    while (length > 0 && output.writing) {
        std::size_t piece = length < sizeof zeros ? static_cast<std::size_t>(length) : sizeof zeros;
        writeOutput(output, zeros, piece);
        length -= piece;
    }
    return output.writing;
}

Result copyFromStart(InputStream& input, OutputStream& output, std::uint64_t count) {
    if (count == 0) return succeeded;
    // The reads go on from where they are once the start is copied.
    __int64 position = _lseeki64(input.fd, 0, SEEK_CUR);
    if (position < 0 || _lseeki64(input.fd, 0, SEEK_SET) != 0) return systemFailure(errno);
    unsigned char piece[64 * 1024];
    Result copied = succeeded;
    for (std::uint64_t done = 0; done < count && output.writing;) {
        std::size_t want =
            count - done < sizeof piece ? static_cast<std::size_t>(count - done) : sizeof piece;
        int got = _read(input.fd, piece, static_cast<unsigned>(want));
        if (got <= 0) {
            copied = got < 0 ? systemFailure(errno) : refusal("it changed while it was read");
            break;
        }
        writeOutput(output, piece, static_cast<std::size_t>(got));
        done += static_cast<std::uint64_t>(got);
    }
    if (_lseeki64(input.fd, position, SEEK_SET) != position && copied)
        copied = systemFailure(errno);
    if (copied && !output.writing) copied = output.writing;
    return copied;
}
