// Standard error on POSIX: write(2) until everything is written or it fails.
#include "console/standard_error.hpp"

#include <unistd.h>

void writeToStandardError(const char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t done = ::write(STDERR_FILENO, bytes, count);
        if (done <= 0) return;
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
}
