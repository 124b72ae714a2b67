// Opening a found file in its folder, and copying its start, on POSIX.
#include "batch/found_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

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

Result copyFromStart(InputStream& input, OutputStream& output, std::uint64_t count) {
    return copyData(input, output, 0, count);
}
