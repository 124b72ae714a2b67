// Standard error as the console the progress line stands on, on Windows. A console
// echoes keys only to a program that reads them, and it has no background: nothing is
// changed on it, and the line is erased with blanks, which every console takes.
#include "batch/terminal.hpp"

#include "batch/system.hpp"

#include <atomic>
#include <cstring>

namespace {

// The line may stand on the console; read by the control handler's thread.
std::atomic<bool> taken{false};

} // namespace

bool takeLineTerminal() {
    taken.store(true);
    return true;
}

std::size_t writeLineStart(char* out) {
    out[0] = '\r';
    return 1;
}

std::size_t writeLineEnd(char* out, std::size_t blanks) {
    if (blanks > lineErasureBlanks) blanks = lineErasureBlanks;
    std::memset(out, ' ', blanks);
    out[blanks] = '\r';
    return blanks + 1;
}

void giveLineTerminalBack() {
    taken.store(false);
}

void giveLineTerminalBackAtOnce() {
    if (!taken.exchange(false)) return;
    // The widest line the console could show, for whatever the shell says next.
    char line[lineErasureBlanks + 2];
    int columns = standardErrorColumns();
    std::size_t blanks = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
    std::size_t used = writeLineStart(line);
    writeStandardError(line, used + writeLineEnd(line + used, blanks));
}
