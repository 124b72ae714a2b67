// Fatal ends on POSIX: every catchable signal that would kill the process gives the
// terminal back, removes an unfinished output and dies by the same signal; the stop
// signals give the terminal back before stopping.
#include "console/process.hpp"
#include "console/posix/terminal_state.hpp"
#include "console/process_system.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <unistd.h>

namespace {

// Read by signal handlers, so plain flags and a saved copy of each mode.
volatile sig_atomic_t terminalFd = -1;
volatile sig_atomic_t keyboardFd = -1;
volatile sig_atomic_t disturbances = 0;
termios keyboardNormal;
termios keyboardRaw;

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

void unblockAndRaise(int signalNumber) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signalNumber);
}

void onFatalSignal(int signalNumber) {
    giveTerminalBack();
    runFatalEndCleanup();
    ::signal(signalNumber, SIG_DFL);
    unblockAndRaise(signalNumber);
}

void onStopSignal(int signalNumber);

// Those that whoever starts us may leave ignored, as nohup and shells do.
bool oftenIgnored(int signalNumber) {
    for (int often : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU})
        if (signalNumber == often) return true;
    return false;
}

void catchSignal(int signalNumber, void (*handler)(int)) {
    struct sigaction previous {};
    // Ignored by whoever started us: keep it so. Asked first only where that is usual,
    // since a system call for each of the many other signals costs start-up time.
    if (oftenIgnored(signalNumber) && ::sigaction(signalNumber, nullptr, &previous) == 0 &&
        previous.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = handler;
    // No other signal cuts into a handler: a clean-up is never left half done.
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(signalNumber, &action, &previous) == 0 && previous.sa_handler == SIG_IGN)
        ::sigaction(signalNumber, &previous, nullptr);
}

void onStopSignal(int signalNumber) {
    int savedErrno = errno;
    giveTerminalBack();
    ::signal(signalNumber, SIG_DFL);
    unblockAndRaise(signalNumber);
    // Continued: the continue handler has taken the terminal again.
    catchSignal(signalNumber, onStopSignal);
    errno = savedErrno;
}

// The screen is painted again by the console at its next step; a key wait in the
// foreground needs its raw mode back at once.
void onContinue(int) {
    int savedErrno = errno;
    disturbances = disturbances + 1;
    if (keyboardFd >= 0 && inForeground(keyboardFd)) ::tcsetattr(keyboardFd, TCSANOW, &keyboardRaw);
    errno = savedErrno;
}

void onResize(int) {
    disturbances = disturbances + 1;
}

// Every signal whose default action ends the process and that can be caught.
constexpr int fatalSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#if defined(SIGPOLL)
    SIGPOLL,
#endif
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
};

// A closed standard descriptor is taken by /dev/null: read-only for standard output,
// so that writing there fails and is reported instead of vanishing.
void occupyClosedStandardDescriptors() {
    // One call asks about all three: a closed one comes back as POLLNVAL.
    pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    if (::poll(standard, 3, 0) <= 0) return;
    for (int fd = 0; fd <= 2; ++fd) {
        if ((standard[fd].revents & POLLNVAL) == 0) continue;
        int placeholder = ::open("/dev/null", fd == 1 ? O_RDONLY : O_RDWR);
        if (placeholder >= 0 && placeholder != fd) {
            ::dup2(placeholder, fd);
            ::close(placeholder);
        }
    }
}

} // namespace

void catchFatalEnds() {
    occupyClosedStandardDescriptors();
    for (int signalNumber : fatalSignals)
        catchSignal(signalNumber, onFatalSignal);
#if defined(SIGRTMIN)
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
        catchSignal(signalNumber, onFatalSignal);
#endif
    for (int signalNumber : {SIGTSTP, SIGTTIN, SIGTTOU})
        catchSignal(signalNumber, onStopSignal);
    catchSignal(SIGCONT, onContinue);
    catchSignal(SIGWINCH, onResize);
}

void endAtOnce(int status) {
    ::_exit(status);
}

void watchTerminal(int fd) {
    terminalFd = fd;
}

void noteKeyboardMode(int fd, const termios* normal, const termios* raw) {
    if (raw == nullptr) {
        keyboardFd = -1;
        return;
    }
    keyboardNormal = *normal;
    keyboardRaw = *raw;
    keyboardFd = fd;
}

unsigned terminalDisturbances() {
    return static_cast<unsigned>(disturbances);
}

void giveTerminalBack() {
    // From the background, the terminal belongs to another job: leave it alone.
    if (terminalFd >= 0 && inForeground(terminalFd))
        writeAll(terminalFd, restoreSequence, sizeof restoreSequence - 1);
    if (keyboardFd >= 0 && inForeground(keyboardFd))
        ::tcsetattr(keyboardFd, TCSANOW, &keyboardNormal);
}

void writeToStandardError(const char* bytes, std::size_t count) {
    writeAll(STDERR_FILENO, bytes, count);
}

bool inForeground(int fd) {
    pid_t foreground = ::tcgetpgrp(fd);
    return foreground < 0 || foreground == ::getpgrp();
}

char** programArguments(int, char** argumentList) {
    return argumentList;
}

bool fatalEndUnderway() {
    return false; // signal handlers run on the program's one thread, and end it
}

void waitForTheEnd() {
    ::pause();
}
