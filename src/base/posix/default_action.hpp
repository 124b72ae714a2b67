// A signal's own default action, at once, for a handler or a fatal end that has done
// its part: the action set back and the signal raised on this thread, unblocked.
// Async-signal-safe.
#pragma once

#include <csignal>
#include <pthread.h>

inline void takeDefaultAction(int signalNumber) {
    ::signal(signalNumber, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(signalNumber);
}
