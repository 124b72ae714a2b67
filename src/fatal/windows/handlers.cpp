// Fatal ends of a program of one thread on Windows: Ctrl-C, Ctrl-Break and closing the
// window reach a console control handler on a thread of its own, faults an
// unhandled-exception filter, abort its signal; each gives the console back as it was
// found and removes an unfinished output, then lets the process end as it would have.
#include "fatal/fatal_system.hpp"
#include "fatal/windows/holds.hpp"

#include <csignal>
#include <windows.h>

namespace {

BOOL WINAPI onControl(DWORD event) {
    const FatalEndTerminal& terminal = fatalEndTerminal();
    switch (event) {
    case CTRL_C_EVENT:
        if (terminal.interruptIsKey != nullptr && terminal.interruptIsKey()) return TRUE;
        [[fallthrough]];
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // This runs on a thread of its own: the program's thread is told at once, so
        // that it neither counts the run as complete nor ends it as such, and draws
        // nothing more once the step it is drawing is over.
        noteFatalEndUnderway();
        if (terminal.handOver != nullptr) terminal.handOver();
        if (terminal.giveBack != nullptr) terminal.giveBack();
        // The clean-up waits for the change of names under way, and none starts after.
        holdFatalEndsToTheEnd();
        runFatalEndCleanup();
        ExitProcess(STATUS_CONTROL_C_EXIT);
    default:
        return FALSE;
    }
}

LONG WINAPI onFault(EXCEPTION_POINTERS*) {
    runFatalEndSteps();
    return EXCEPTION_CONTINUE_SEARCH;
}

void onAbort(int) {
    runFatalEndSteps();
}

} // namespace

void catchFatalEnds(const FatalEndTerminal& terminal) {
    keepFatalEndTerminal(terminal);
    SetConsoleCtrlHandler(onControl, TRUE);
    SetUnhandledExceptionFilter(onFault);
    std::signal(SIGABRT, onAbort);
}

void waitForTheEnd() {
    for (;;)
        Sleep(INFINITE);
}
