// The terminal's state for the POSIX signal handlers, which give it back at a fatal
// end or a stop and take it again at a continue. Everything here is read by them, so
// it is global; each record is published last, behind a fence, so that a handler
// never reads a mode that is half written.
#include "console/posix/terminal_state.hpp"
#include "console/terminal.hpp"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {

// The terminal that the restore sequence goes to; -1 for none.
volatile sig_atomic_t terminalFd = -1;
// Bumped by the handlers of SIGCONT and SIGWINCH.
volatile sig_atomic_t disturbances = 0;

struct ChangedMode {
    termios found{};
    termios changed{};
    // Written last and cleared first: found and changed are whole while it is not -1.
    volatile sig_atomic_t fd = -1;
};
// Given back keyboard first: where both are one terminal, the keyboard found the
// screen's mode.
ChangedMode changedModes[2];

ChangedMode& modeOf(ModeOwner owner) {
    return changedModes[owner == ModeOwner::screen ? 0 : 1];
}

// CAN ends any escape sequence cut short, then the usual character set, normal colours
// and a visible cursor.
constexpr char restoreSequence[] = "\x18\x1b(B\x1b[0m\x1b[?25h";

void writeAll(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t done = ::write(fd, bytes, count);
        if (done <= 0) return;
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
}

// The mode's descriptor, and with it the right to read the modes; -1 for none.
int publishedFd(const ChangedMode& mode) {
    int fd = mode.fd;
    std::atomic_signal_fence(std::memory_order_acquire);
    return fd;
}

void setMode(const ChangedMode& mode, bool changed) {
    int fd = publishedFd(mode);
    if (fd >= 0 && inForeground(fd))
        ::tcsetattr(fd, TCSANOW, changed ? &mode.changed : &mode.found);
}

} // namespace

void watchTerminal(int fd) {
    terminalFd = fd;
}

void noteChangedMode(ModeOwner owner, int fd, const termios& found, const termios& changed) {
    ChangedMode& mode = modeOf(owner);
    mode.fd = -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    mode.found = found;
    mode.changed = changed;
    std::atomic_signal_fence(std::memory_order_release);
    mode.fd = fd;
}

void forgetChangedMode(ModeOwner owner) {
    modeOf(owner).fd = -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void giveChangedModeBack(ModeOwner owner) {
    setMode(modeOf(owner), false);
    forgetChangedMode(owner);
}

bool inForeground(int fd) {
    pid_t foreground = ::tcgetpgrp(fd);
    return foreground < 0 || foreground == ::getpgrp();
}

unsigned terminalDisturbances() {
    return static_cast<unsigned>(disturbances);
}

void noteDisturbance() {
    disturbances = disturbances + 1;
}

void takeChangedModesAgain() {
    setMode(modeOf(ModeOwner::screen), true);
    setMode(modeOf(ModeOwner::keyboard), true);
}

void giveTerminalBackAtOnce() {
    // From the background, the terminal belongs to another job: leave it alone.
    int fd = terminalFd;
    if (fd >= 0 && inForeground(fd)) writeAll(fd, restoreSequence, sizeof restoreSequence - 1);
    setMode(modeOf(ModeOwner::keyboard), false);
    setMode(modeOf(ModeOwner::screen), false);
}
