// A file's whole content copied into another on POSIX: by the kernel where it can, by
// reads and writes where it cannot.
#include "convert/files.hpp"
#include "convert/posix/system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Result copyContent(int from, int to) {
    struct stat about {};
    if (::fstat(from, &about) != 0) return systemFailure(errno);
    off_t size = about.st_size;
#if defined(__linux__)
    if (size > 0 && ::fallocate(to, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && !isUnsupported(errno))
        return systemFailure(errno);
    off_t in = 0;
    off_t out = 0;
    while (in < size) {
        ssize_t done = ::copy_file_range(from, &in, to, &out, static_cast<size_t>(size - in), 0);
        if (done == 0) break; // it ends sooner now
        if (done > 0) continue;
        if (errno == EINTR) continue;
        if (!isUnsupported(errno) && errno != EXDEV) return systemFailure(errno);
        break; // what is left goes by reads and writes
    }
#else
    off_t out = 0;
#endif
    char block[65536];
    for (;;) {
        ssize_t got = ::pread(from, block, sizeof block, out);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return systemFailure(errno);
        if (got == 0) break;
        for (ssize_t at = 0; at < got;) {
            ssize_t put = ::pwrite(to, block + at, static_cast<size_t>(got - at), out);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return systemFailure(put < 0 ? errno : EIO);
            at += put;
            out += put;
        }
    }
    return outcome(::ftruncate(to, out));
}
