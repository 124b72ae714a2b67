// File streams on POSIX descriptors. Every failure is kept as an errno in the
// stream; after a write error nothing more is written.
#include "convert/streams.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool openInput(InputStream& input, const char* path) {
    input.fd = ::open(path, O_RDONLY | O_CLOEXEC);
    input.error = 0;
    input.position = 0;
    return input.fd >= 0;
}

OutputOpening openOutput(OutputStream& output, const char* path, const InputStream& input) {
    output.error = 0;
    output.used = 0;
    // Opened without truncation first, so that the input is never emptied by mistake.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return OutputOpening::failed;
    struct stat out {};
    struct stat in {};
    if (::fstat(fd, &out) == 0 && ::fstat(input.fd, &in) == 0 && out.st_dev == in.st_dev &&
        out.st_ino == in.st_ino) {
        ::close(fd);
        return OutputOpening::sameAsInput;
    }
    // Emptying an empty file is skipped: ext4 would then flush the file at close.
    if (S_ISREG(out.st_mode) && out.st_size > 0 && ::ftruncate(fd, 0) != 0) {
        int reason = errno;
        ::close(fd);
        errno = reason;
        return OutputOpening::failed;
    }
    output.fd = fd;
    return OutputOpening::opened;
}

std::uint64_t inputLength(const InputStream& input) {
    struct stat about {};
    if (::fstat(input.fd, &about) != 0 || !S_ISREG(about.st_mode) || about.st_size < 0) return 0;
    return static_cast<std::uint64_t>(about.st_size);
}

std::size_t readBlock(InputStream& input) {
    if (input.fd < 0 || input.error != 0) return 0;
    std::size_t size = input.blockSize;
    if (size == 0 || size > sizeof input.buffer) size = sizeof input.buffer;
    for (;;) {
        ssize_t got = ::read(input.fd, input.buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) {
            input.error = errno;
            return 0;
        }
    }
}

void flushOutput(OutputStream& output) {
    const unsigned char* bytes = output.buffer;
    std::size_t left = output.used;
    output.used = 0;
    while (left > 0 && output.error == 0) {
        ssize_t done = ::write(output.fd, bytes, left);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) {
            output.error = errno;
        } else if (done == 0) {
            output.error = EIO;
        } else {
            bytes += done;
            left -= static_cast<std::size_t>(done);
        }
    }
}

void reserveOutput(OutputStream& output, std::size_t count) {
    if (sizeof output.buffer - output.used < count) flushOutput(output);
}

void writeRepeated(OutputStream& output, unsigned char byte, std::uint64_t count) {
    while (count > 0 && output.error == 0) {
        if (output.used == sizeof output.buffer) flushOutput(output);
        std::size_t room = sizeof output.buffer - output.used;
        std::size_t piece = count < room ? static_cast<std::size_t>(count) : room;
        std::memset(output.buffer + output.used, byte, piece);
        output.used += piece;
        count -= piece;
    }
}

void syncOutput(OutputStream& output) {
    flushOutput(output);
    // Pipes and devices have nothing to put on a disk.
    if (output.error == 0 && ::fsync(output.fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        output.error = errno;
}

void closeInput(InputStream& input) {
    if (input.fd < 0) return;
    if (::close(input.fd) != 0 && input.error == 0) input.error = errno;
    input.fd = -1;
}

void closeOutput(OutputStream& output) {
    if (output.fd < 0) return;
    flushOutput(output);
    if (::close(output.fd) != 0 && output.error == 0) output.error = errno;
    output.fd = -1;
}
