// tabulose-batch's system services on Windows.
#include "batch/system.hpp"

#include "base/windows/errors.hpp"

#include <atomic>
#include <cerrno>
#include <windows.h>

namespace {

// The first failure to write there, other than a closed pipe, for the end of the run.
std::atomic<int> standardErrorError{0};

} // namespace

unsigned processorCount() {
    DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return count > 0 ? count : 1;
}

// Files are opened by their path, so no folder is held open for a job.
std::size_t allowOpenFiles(std::size_t descriptors) {
    return descriptors;
}

int holdFolder(int) {
    return -1;
}

void releaseFolder(int) {}

// Handles are no descriptors in a table: nothing is shared that jobs would wait for.
bool jobsMayOwnDescriptors() {
    return false;
}

bool ownDescriptors(std::size_t) {
    return false;
}

int ownFolder(int) {
    return -1;
}

bool pathsInMemory(const std::vector<const char*>&) {
    return false;
}

bool standardErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

int standardErrorColumns() {
    CONSOLE_SCREEN_BUFFER_INFO about{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &about)) return 80;
    return about.srWindow.Right - about.srWindow.Left + 1;
}

bool standardErrorInForeground() {
    return true; // a console has no background jobs
}

void writeStandardError(const char* bytes, std::size_t count) {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    while (count > 0) {
        DWORD done = 0;
        DWORD piece = count > 65536 ? 65536 : static_cast<DWORD>(count);
        bool written = WriteFile(error, bytes, piece, &done, nullptr) != 0;
        if (!written || done == 0) {
            int why = written ? EIO : errnoOf(GetLastError());
            // A closed pipe: no one reads it any more, which is no failure of the run.
            int expected = 0;
            if (why != EPIPE) standardErrorError.compare_exchange_strong(expected, why);
            return;
        }
        bytes += done;
        count -= done;
    }
}

int standardErrorFailure() {
    return standardErrorError.load();
}

// The arguments and the names the walk finds are UTF-8 always.
bool namesAreUtf8() {
    return true;
}
