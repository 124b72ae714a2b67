// A signal caught by a handler that no other signal cuts into, so that a handler is
// never left half done; one that whoever started us ignores stays ignored.
#pragma once

#include <csignal>

inline void catchSignal(int signalNumber, void (*handler)(int)) {
    // The handler goes in and the action before it comes back in one call, put back if
    // it was to ignore: one call for each of the many signals at start-up. Whoever
    // catches many holds every signal back meanwhile, so that none meets a handler
    // before the ignoring is back.
    struct sigaction action {};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction previous {};
    if (::sigaction(signalNumber, &action, &previous) == 0 && previous.sa_handler == SIG_IGN)
        ::sigaction(signalNumber, &previous, nullptr);
}
