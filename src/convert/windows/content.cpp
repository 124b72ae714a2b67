// A file's whole content copied into another on Windows, through the C runtime's
// descriptors, which the streams keep.
#include "convert/files.hpp"

#include <cerrno>
#include <cstdio>
#include <io.h>

Result copyContent(int from, int to) {
    if (_lseeki64(from, 0, SEEK_SET) != 0 || _lseeki64(to, 0, SEEK_SET) != 0)
        return systemFailure(errno);
    char block[65536];
    __int64 copied = 0;
    for (;;) {
        int got = _read(from, block, sizeof block);
        if (got < 0) return systemFailure(errno);
        if (got == 0) break;
        for (int at = 0; at < got;) {
            int put = _write(to, block + at, static_cast<unsigned>(got - at));
            if (put <= 0) return systemFailure(put < 0 ? errno : EIO);
            at += put;
        }
        copied += got;
    }
    return _chsize_s(to, copied) == 0 ? succeeded : systemFailure(errno);
}
