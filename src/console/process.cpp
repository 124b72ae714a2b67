// Exit handlers, exitProgram and abortProgram: the orderly and the abnormal end, the
// same on every system; how the process catches its fatal ends is the system's part.
#include "console/process.hpp"

#include "console/report.hpp"
#include "console/terminal.hpp"
#include "fatal/fatal.hpp"

#include <cstdlib>

namespace {

// The handlers and the status live for the whole process, since exitProgram may be
// called from anywhere.
constexpr int maxHandlers = 8;
ExitHandler handlers[maxHandlers];
int handlerCount = 0;
int exitStatus = 0;

} // namespace

void registerExitHandler(ExitHandler handler) {
    if (handlerCount < maxHandlers) handlers[handlerCount++] = handler;
}

void raiseExitStatus(int status) {
    if (status > exitStatus) exitStatus = status;
}

void exitProgram(int status) {
    // Another thread is ending the process: it decides how.
    awaitFatalEndUnderway();
    exitStatus = status;
    while (handlerCount > 0)
        handlers[--handlerCount]();
    std::exit(exitStatus);
}

void abortProgram() {
    giveTerminalBackAtOnce();
    runFatalEndCleanup();
    // Straight to standard error: the terminal is given back, the console done with.
    reportFixedLine(Reporter{}, "Abnormal program termination\r\n");
    std::_Exit(3);
}
