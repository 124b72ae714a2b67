// Opening a found file in its folder, its holes, and copying its start, on POSIX.
#include "batch/found_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The next hole at or after offset, through lseek; end where there is none before it or
// the system cannot tell. Moves the descriptor's offset.
std::uint64_t holeFrom(int fd, std::uint64_t offset, std::uint64_t end) {
    off_t at = ::lseek(fd, static_cast<off_t>(offset), SEEK_HOLE);
    if (at < 0 || static_cast<std::uint64_t>(at) > end) return end;
    return static_cast<std::uint64_t>(at);
}

// The next data at or after offset; end when only a hole follows, and offset itself
// where the system cannot tell, so that everything counts as data. Moves the offset.
std::uint64_t dataFrom(int fd, std::uint64_t offset, std::uint64_t end) {
    off_t at = ::lseek(fd, static_cast<off_t>(offset), SEEK_DATA);
    if (at < 0) return errno == ENXIO ? end : offset;
    return static_cast<std::uint64_t>(at) < end ? static_cast<std::uint64_t>(at) : end;
}

Result seekBack(int fd, std::uint64_t offset) {
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return systemFailure(errno);
    return succeeded;
}

// Bytes from..to of the input, read where they are, into the output.
Result copyData(const InputStream& input, OutputStream& output, std::uint64_t from,
                std::uint64_t to) {
    unsigned char piece[64 * 1024];
    while (from < to && output.writing) {
        std::size_t want =
            to - from < sizeof piece ? static_cast<std::size_t>(to - from) : sizeof piece;
        ssize_t got = ::pread(input.fd, piece, want, static_cast<off_t>(from));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return systemFailure(errno);
        // Shorter than it was: the file changed, which the end of the run will tell.
        if (got == 0) return refusal("it changed while it was read");
        writeOutput(output, piece, static_cast<std::size_t>(got));
        from += static_cast<std::uint64_t>(got);
    }
    return output.writing;
}

} // namespace

Result openFound(InputStream& input, int folderFd, const char* leaf) {
    input.reading = succeeded;
    input.position = 0;
    input.fd = ::openat(folderFd, leaf, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (input.fd < 0) return systemFailure(errno);
    input.opened = identify(input.fd);
    // Its name as the streams know it: the leaf, in a folder shared with the new file.
    input.name = OpenedName{};
    input.name.folderFd = folderFd;
    input.name.path = leaf;
    input.name.leaf = leaf;
    input.name.folderLength = 0;
    input.name.folderShared = true;
    input.name.folderSyncable = true;
    return succeeded;
}

void closeBeforeReplacing(InputStream&) {}

Result findHole(const InputStream& input, std::uint64_t size, std::uint64_t& hole) {
    hole = holeFrom(input.fd, input.position, size);
    return seekBack(input.fd, input.position);
}

Result passHole(InputStream& input, std::uint64_t size, std::uint64_t& dataAt) {
    dataAt = dataFrom(input.fd, input.position, size);
    return seekBack(input.fd, dataAt);
}

Result leaveHole(OutputStream& output, std::uint64_t length) {
    if (!output.writing) return output.writing;
    // Longer, with nothing written: the file system keeps that as a hole.
    auto end = static_cast<off_t>(output.written + length);
    if (::ftruncate(output.fd, end) != 0 || ::lseek(output.fd, end, SEEK_SET) != end)
        output.writing = systemFailure(errno);
    else
        output.written += length;
    return output.writing;
}

Result copyFromStart(InputStream& input, OutputStream& output, std::uint64_t count) {
    if (count == 0) return succeeded;
    // The reads go on from where they are once the start is copied: past the block
    // being converted.
    off_t reading = ::lseek(input.fd, 0, SEEK_CUR);
    if (reading < 0) return systemFailure(errno);
    std::uint64_t offset = 0;
    Result copied = succeeded;
    while (offset < count && copied) {
        std::uint64_t data = dataFrom(input.fd, offset, count);
        if (data > offset) copied = leaveHole(output, data - offset);
        std::uint64_t hole = holeFrom(input.fd, data, count);
        // The file changed under the lseeks: copied whole, as data.
        if (hole <= data) hole = count;
        if (copied) copied = copyData(input, output, data, hole);
        offset = hole;
    }
    Result back = seekBack(input.fd, static_cast<std::uint64_t>(reading));
    return copied ? back : copied;
}
