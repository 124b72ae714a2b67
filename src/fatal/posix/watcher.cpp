// Fatal ends of a program of many threads on POSIX: the signals that come from outside
// are blocked in every thread and taken by one watcher with sigwait, so that the jobs
// end their files in plain code, never inside a handler; then the process dies by the
// same signal.
#include "base/posix/default_action.hpp"
#include "fatal/fatal_system.hpp"
#include "fatal/posix/stop.hpp"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace {

// For the watcher, a thread started with no argument: the signal that asked the run to
// stop, what stops it, and which signals it waits for.
std::atomic<int> signalThatStopped{0};
bool (*stopRun)(void*) = nullptr;
void* stopContext = nullptr;
sigset_t watched;

// Those whose default action ends the process and that come from outside it.
constexpr int outsideSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM,
    SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF,
#if defined(SIGPOLL)
    SIGPOLL,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
};

[[noreturn]] void dieBy(int signalNumber) {
    runFatalEndSteps();
    takeDefaultAction(signalNumber);
    ::_exit(128 + signalNumber);
}

void* watch(void*) {
    for (;;) {
        int signalNumber = 0;
        if (::sigwait(&watched, &signalNumber) != 0) continue;
        // A second signal while the jobs end their files: no more waiting.
        if (signalThatStopped.load() != 0) dieBy(signalNumber);
        stopBy(signalNumber);
    }
}

} // namespace

void stopBy(int signalNumber) {
    int expected = 0;
    if (!signalThatStopped.compare_exchange_strong(expected, signalNumber)) return;
    // Past the run's end no one looks at the signal any more: it acts now.
    if (stopRun != nullptr && !stopRun(stopContext)) dieBy(signalNumber);
}

void watchFatalEnds(const FatalEndTerminal& terminal, bool (*stop)(void*), void* context) {
    keepFatalEndTerminal(terminal);
    stopRun = stop;
    stopContext = context;
    // A file grown past the limit fails on its own, with EFBIG, and the others go on.
    ::signal(SIGXFSZ, SIG_IGN);
    sigemptyset(&watched);
    for (int signalNumber : outsideSignals) {
        struct sigaction previous {};
        // Ignored by whoever started us, as nohup does: it stays ignored.
        if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaddset(&watched, signalNumber);
    }
    ::pthread_sigmask(SIG_BLOCK, &watched, nullptr);
    pthread_t watcher;
    if (::pthread_create(&watcher, nullptr, watch, nullptr) == 0) {
        ::pthread_detach(watcher);
        return;
    }
    // No watcher: the signals act as they would have, at once, rather than never.
    ::pthread_sigmask(SIG_UNBLOCK, &watched, nullptr);
}

int stopSignal() {
    return signalThatStopped.load();
}

void endByStopSignal() {
    dieBy(signalThatStopped.load());
}
