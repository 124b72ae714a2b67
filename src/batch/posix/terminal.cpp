// Standard error as the terminal the progress line stands on, on POSIX: its echo off
// while the line is shown, given back at a stop and taken again at a continue in the
// foreground, and given back at every end. The handlers run on whichever thread the
// signal finds, and a fatal end on the watcher's: the modes are published through
// atomics, which are lock-free and so async-signal-safe.
#include "batch/terminal.hpp"

#include "base/posix/catch_signal.hpp"
#include "base/posix/default_action.hpp"
#include "batch/system.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace {

termios found{};
termios quiet{};
std::atomic<bool> modeKept{false}; // found and quiet are whole
std::atomic<bool> taken{false};    // the line may stand on the terminal

// For a fatal end, whatever a line cut short left: CAN ends an escape sequence, then
// the row's start, everything from there on erased, and automatic margins on again.
constexpr char fatalEndRow[] = "\x18\r\x1b[J\x1b[?7h";

// From the background the terminal belongs to another job: setting its mode there
// would stop the process. Asking costs tcgetpgrp and getpgrp, both async-signal-safe.
void setMode(const termios& mode) {
    if (modeKept.load() && standardErrorInForeground()) ::tcsetattr(STDERR_FILENO, TCSANOW, &mode);
}

// Ctrl-Z: the shell gets the terminal as it was found, then the process stops.
void onStop(int signalNumber) {
    int savedErrno = errno;
    setMode(found);
    takeDefaultAction(signalNumber);
    // Continued: the continue handler has taken the terminal again.
    catchSignal(signalNumber, onStop);
    errno = savedErrno;
}

void onContinue(int) {
    int savedErrno = errno;
    setMode(quiet);
    errno = savedErrno;
}

} // namespace

bool takeLineTerminal() {
    if (!standardErrorInForeground()) return false;
    if (taken.load()) return true;
    termios mode{};
    if (::tcgetattr(STDERR_FILENO, &mode) == 0) {
        found = mode;
        quiet = mode;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
        modeKept.store(true);
    }
    catchSignal(SIGTSTP, onStop);
    catchSignal(SIGCONT, onContinue);
    taken.store(true);
    setMode(quiet);
    return true;
}

// Without automatic margins in between (DECAWM off): text beyond the last column stays
// on the row instead of moving the cursor to the next.
std::size_t writeLineStart(char* out) {
    constexpr char start[] = "\r\x1b[?7l";
    std::memcpy(out, start, sizeof start - 1);
    return sizeof start - 1;
}

std::size_t writeLineEnd(char* out, std::size_t) {
    constexpr char end[] = "\x1b[J\x1b[?7h\r";
    std::memcpy(out, end, sizeof end - 1);
    return sizeof end - 1;
}

void giveLineTerminalBack() {
    if (!taken.exchange(false)) return;
    setMode(found);
    modeKept.store(false);
}

void giveLineTerminalBackAtOnce() {
    if (!taken.exchange(false)) return;
    // Whatever the shell says next starts on a clean row. A few bytes, which a terminal
    // takes whole; one that is gone needs nothing more.
    if (standardErrorInForeground()) {
        [[maybe_unused]] ssize_t written =
            ::write(STDERR_FILENO, fatalEndRow, sizeof fatalEndRow - 1);
    }
    setMode(found);
    modeKept.store(false);
}
