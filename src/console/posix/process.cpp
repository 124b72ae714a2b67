// Fatal ends on POSIX: every catchable signal that would kill the process gives the
// terminal back, removes an unfinished output and dies by the same signal; the stop
// signals give the terminal back before stopping.
#include "console/process.hpp"
#include "base/posix/unique_fd.hpp"
#include "console/posix/terminal_state.hpp"
#include "console/process_system.hpp"
#include "console/terminal.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <unistd.h>

namespace {

void unblockAndRaise(int signalNumber) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signalNumber);
}

void onFatalSignal(int signalNumber) {
    giveTerminalBackAtOnce();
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
    giveTerminalBackAtOnce();
    ::signal(signalNumber, SIG_DFL);
    unblockAndRaise(signalNumber);
    // Continued: the continue handler has taken the terminal again.
    catchSignal(signalNumber, onStopSignal);
    errno = savedErrno;
}

// The screen is painted again by the console at its next step; the modes the program
// set, such as a key wait's raw mode, are needed back at once.
void onContinue(int) {
    int savedErrno = errno;
    noteDisturbance();
    takeChangedModesAgain();
    errno = savedErrno;
}

void onResize(int) {
    noteDisturbance();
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
        UniqueFd placeholder(::open("/dev/null", fd == 1 ? O_RDONLY : O_RDWR));
        // Opened at the lowest free descriptor, which is fd once those below are taken:
        // it stays there.
        if (placeholder.get() == fd)
            placeholder.release();
        else if (placeholder)
            ::dup2(placeholder.get(), fd);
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

bool fatalEndUnderway() {
    return false; // signal handlers run on the program's one thread, and end it
}

void waitForTheEnd() {
    ::pause();
}
