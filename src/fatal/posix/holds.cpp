// The hold on fatal ends on POSIX: every signal blocked on the thread while names
// change, so that no handler runs meanwhile.
#include "fatal/fatal.hpp"

#include <csignal>
#include <pthread.h>

namespace {

// The mask before the first hold, and how many holds are in force. Each thread's own,
// since a signal mask belongs to the thread that sets it.
thread_local sigset_t heldMask;
thread_local int holds = 0;

} // namespace

void holdFatalEnds() {
    if (holds++ > 0) return;
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &heldMask);
}

void releaseFatalEnds() {
    if (holds == 0 || --holds > 0) return;
    ::pthread_sigmask(SIG_SETMASK, &heldMask, nullptr);
}
