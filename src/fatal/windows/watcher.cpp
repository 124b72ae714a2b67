// Fatal ends of a program of many threads on Windows. Ctrl-C, Ctrl-Break and closing
// the window reach a console control handler on a thread of its own: the first asks
// the jobs to end their files and waits, the program's thread then ends the process
// with the status Windows gives an interrupted program; a second ends it at once.
#include "fatal/fatal_system.hpp"

#include <atomic>
#include <windows.h>

namespace {

// For the control handler, which the system calls on a thread of its own with no
// context: whether the run was asked to stop, and what stops it.
std::atomic<int> stopped{0};
bool (*stopRun)(void*) = nullptr;
void* stopContext = nullptr;

BOOL WINAPI onControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
        int expected = 0;
        if (!stopped.compare_exchange_strong(expected, 1)) {
            runFatalEndSteps();
            ExitProcess(STATUS_CONTROL_C_EXIT);
        }
        if (stopRun != nullptr && !stopRun(stopContext)) {
            runFatalEndSteps();
            ExitProcess(STATUS_CONTROL_C_EXIT);
        }
        // The program's thread ends the process once every job has ended its file.
        waitForTheEnd();
    }
    default:
        return FALSE;
    }
}

} // namespace

void watchFatalEnds(const FatalEndTerminal& terminal, bool (*stop)(void*), void* context) {
    keepFatalEndTerminal(terminal);
    stopRun = stop;
    stopContext = context;
    SetConsoleCtrlHandler(onControl, TRUE);
}

int stopSignal() {
    return stopped.load();
}

void endByStopSignal() {
    ExitProcess(STATUS_CONTROL_C_EXIT);
}
