// Fatal ends on Windows: Ctrl-C, Ctrl-Break and closing the window reach a console
// control handler, faults an unhandled-exception filter, abort its signal; each gives
// the console back as it was found and removes an unfinished output, then lets the
// process end as it would have.
#include "console/process.hpp"
#include "console/process_system.hpp"
#include "console/terminal.hpp"
#include "console/windows/console_state.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <windows.h>

namespace {

// Set by the control handler's thread, read by the program's.
std::atomic<bool> endingByControl{false};

// Ctrl-C while a key is awaited is that key. A console with processed input off
// gives it as one; where it still comes as an event (Wine on a terminal, or another
// process), it is put back into the input as the key it was.
bool ctrlCIsKey() {
    HANDLE input = rawConsoleInput();
    if (input == INVALID_HANDLE_VALUE) return false;
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = TRUE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = 'C';
    record.Event.KeyEvent.wVirtualScanCode = 0x2e;
    record.Event.KeyEvent.uChar.UnicodeChar = 3;
    record.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
    DWORD written = 0;
    return WriteConsoleInputW(input, &record, 1, &written) && written == 1;
}

BOOL WINAPI onControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        if (ctrlCIsKey()) return TRUE;
        [[fallthrough]];
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // This runs on a thread of its own: the program's thread is told at once, so
        // that it neither counts the run as complete nor ends it as such, and draws
        // nothing more once the step it is drawing is over.
        endingByControl = true;
        holdConsoleToTheEnd();
        giveTerminalBackAtOnce();
        runFatalEndCleanup();
        ExitProcess(STATUS_CONTROL_C_EXIT);
    default:
        return FALSE;
    }
}

LONG WINAPI onFault(EXCEPTION_POINTERS*) {
    giveTerminalBackAtOnce();
    runFatalEndCleanup();
    return EXCEPTION_CONTINUE_SEARCH;
}

void onAbort(int) {
    giveTerminalBackAtOnce();
    runFatalEndCleanup();
}

} // namespace

void catchFatalEnds() {
    SetConsoleCtrlHandler(onControl, TRUE);
    SetUnhandledExceptionFilter(onFault);
    std::signal(SIGABRT, onAbort);
}

void endAtOnce(int status) {
    std::_Exit(status);
}

bool fatalEndUnderway() {
    return endingByControl;
}

void waitForTheEnd() {
    Sleep(INFINITE);
}
