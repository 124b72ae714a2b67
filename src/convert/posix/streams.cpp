// Reading and writing on POSIX descriptors. Every failure is kept as an errno in the
// stream; after a write error nothing more is written.
#include "convert/streams.hpp"

#include "convert/read_size.hpp"
#include "convert/streams_system.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif

// A large output gets its room on the disk at once, as much as the input holds: a file
// system that allocates as data arrives costs more for each write. What is not used
// is given back when the file is finished. Not in memory (tmpfs), where setting room
// aside means clearing pages that the writes fill again, and not for a sparse input,
// whose holes the copy may keep.
void setAsideRoom(OutputStream& output, const InputStream& input) {
#if defined(FALLOC_FL_KEEP_SIZE) && defined(__linux__)
    constexpr std::int64_t worthIt = 1 << 20;
    constexpr long memoryFileSystem = 0x01021994; // TMPFS_MAGIC
    struct statfs where {};
    struct stat about {};
    if (isRegularFile(output.place.file) && isRegularFile(input.opened) &&
        input.opened.size >= worthIt && ::fstatfs(output.fd, &where) == 0 &&
        static_cast<long>(where.f_type) != memoryFileSystem && ::fstat(input.fd, &about) == 0 &&
        about.st_blocks * 512 >= about.st_size)
        output.preallocated =
            ::fallocate(output.fd, FALLOC_FL_KEEP_SIZE, 0, input.opened.size) == 0;
#else
    (void)output;
    (void)input;
#endif
}

// Not checked: the data and the file's size are right either way, and a failure
// leaves only unused room behind the end.
void giveBackRoom(OutputStream& output) {
    if (!output.preallocated) return;
    output.preallocated = false;
    [[maybe_unused]] int trimmed = ::ftruncate(output.fd, static_cast<off_t>(output.written));
}

std::size_t readBlock(InputStream& input, std::size_t most) {
    if (input.fd < 0 || !input.reading) return 0;
    std::size_t size = readSize();
    if (most > 0 && most < size) size = most;
    for (;;) {
        ssize_t got = ::read(input.fd, input.buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) {
            input.reading = systemFailure(errno);
            return 0;
        }
    }
}

void writeOutput(OutputStream& output, const unsigned char* bytes, std::size_t count) {
    std::size_t left = count;
    while (left > 0 && output.writing) {
        ssize_t done = ::write(output.fd, bytes, left);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) {
            output.writing = systemFailure(errno);
        } else if (done == 0) {
            output.writing = systemFailure(EIO);
        } else {
            bytes += done;
            left -= static_cast<std::size_t>(done);
            output.written += static_cast<std::uint64_t>(done);
        }
    }
}
