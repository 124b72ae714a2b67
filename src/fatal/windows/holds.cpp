// The hold on fatal ends on Windows, where they come on another thread: a lock that
// each holding thread shares and that the control handler's thread takes alone, for
// good, before it cleans up.
#include "fatal/windows/holds.hpp"
#include "fatal/fatal.hpp"

#include <windows.h>

namespace {

SRWLOCK holdLock = SRWLOCK_INIT;
// How many holds this thread has in force; the lock is taken by the first.
thread_local int holds = 0;

} // namespace

void holdFatalEnds() {
    if (holds++ > 0) return;
    AcquireSRWLockShared(&holdLock);
}

void releaseFatalEnds() {
    if (holds == 0 || --holds > 0) return;
    ReleaseSRWLockShared(&holdLock);
}

void holdFatalEndsToTheEnd() {
    AcquireSRWLockExclusive(&holdLock);
    // The clean-up's own holds nest inside this one.
    holds = 1;
}
