// The output on POSIX: VT escape sequences, or only plain text where there is no
// screen, written to a file descriptor with write(2).
#include "console/output.hpp"

#include "console/vt.hpp"

#include <cerrno>
#include <unistd.h>

namespace {

void writeToDescriptor(Output& output, const char* bytes, std::size_t count) {
    int fd = static_cast<int>(output.handle);
    while (count > 0) {
        ssize_t done = ::write(fd, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            output.writing = systemFailure(done < 0 ? errno : EIO);
            return;
        }
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
}

constexpr OutputOperations onDescriptor = vtOperations(writeToDescriptor);

} // namespace

void openSystemOutput(Output& output, const Terminal& terminal) {
    output.operations = &onDescriptor;
    output.handle = terminal.handle;
}
