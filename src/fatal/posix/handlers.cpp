// Fatal ends of a program of one thread on POSIX: every catchable signal that would
// kill the process gives the terminal back, removes an unfinished output and dies by
// the same signal, in a handler on the thread it interrupts.
#include "base/posix/catch_signal.hpp"
#include "base/posix/default_action.hpp"
#include "fatal/fatal_system.hpp"

#include <csignal>
#include <unistd.h>

namespace {

void onFatalSignal(int signalNumber) {
    noteFatalEndUnderway();
    runFatalEndSteps();
    takeDefaultAction(signalNumber);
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

} // namespace

void catchFatalEnds(const FatalEndTerminal& terminal) {
    keepFatalEndTerminal(terminal);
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
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void waitForTheEnd() {
    for (;;)
        ::pause();
}
