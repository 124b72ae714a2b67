// Opening a found file in its folder, and copying its start, on POSIX.
#include "batch/found_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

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
    std::uint64_t offset = 0;
    while (offset < count && output.writing) {
        std::size_t room = sizeof output.buffer - output.used;
        std::size_t want = count - offset < room ? static_cast<std::size_t>(count - offset) : room;
        ssize_t got =
            ::pread(input.fd, output.buffer + output.used, want, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return systemFailure(errno);
        // Shorter than it was: the file changed, which the end of the run will tell.
        if (got == 0) return refusal("it changed while it was read");
        output.used += static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
        flushOutput(output);
    }
    return output.writing;
}

int discardDescriptor() {
    // One for the whole process, for every job's dropped output: it holds nothing.
    static const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    return fd;
}
