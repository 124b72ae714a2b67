// Fatal ends on POSIX: every catchable signal that would kill the process gives the
// terminal back, removes an unfinished output and dies by the same signal; the stop
// signals give the terminal back before stopping.
#include "console/process.hpp"
#include "base/posix/default_action.hpp"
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

void onFatalSignal(int signalNumber) {
    giveTerminalBackAtOnce();
    runFatalEndCleanup();
    takeDefaultAction(signalNumber);
}

void onStopSignal(int signalNumber);

void catchSignal(int signalNumber, void (*handler)(int)) {
    struct sigaction previous {};
    // Ignored by whoever started us: keep it so. The handler goes in and the action
    // before it comes back in one call, put back if it was to ignore: one call for each
    // of the many signals at start-up. catchFatalEnds holds every signal back meanwhile,
    // so that none meets the handler before the ignoring is back.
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
    takeDefaultAction(signalNumber);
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
    // Held back while the handlers go in, then delivered to them (or dropped, for one
    // that is ignored): none arrives between a handler and its ignoring put back.
    sigset_t every, before;
    sigfillset(&every);
    ::sigprocmask(SIG_BLOCK, &every, &before);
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
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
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
