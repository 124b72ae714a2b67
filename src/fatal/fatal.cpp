// The fatal ends' shared part: what a fatal end does, in order, the same on every
// system; how they are caught and held is the system's part.
#include "fatal/fatal_system.hpp"

#include <atomic>

namespace {

// Read by the signal handlers and by the thread of a Windows control handler, so
// atomics, which are lock-free and so async-signal-safe. The terminal's steps are set
// once, before any handler can run.
FatalEndTerminal terminalSteps;
std::atomic<void (*)()> fatalEndCleanup{nullptr};
std::atomic<bool> underway{false};

} // namespace

const FatalEndTerminal& fatalEndTerminal() {
    return terminalSteps;
}

void keepFatalEndTerminal(const FatalEndTerminal& terminal) {
    terminalSteps = terminal;
}

void setFatalEndCleanup(void (*cleanup)()) {
    fatalEndCleanup = cleanup;
}

void runFatalEndCleanup() {
    if (void (*cleanup)() = fatalEndCleanup.load()) cleanup();
}

void runFatalEndSteps() {
    if (terminalSteps.giveBack != nullptr) terminalSteps.giveBack();
    runFatalEndCleanup();
}

void noteFatalEndUnderway() {
    underway = true;
}

bool fatalEndUnderway() {
    return underway;
}

void awaitFatalEndUnderway() {
    if (underway) waitForTheEnd();
}
