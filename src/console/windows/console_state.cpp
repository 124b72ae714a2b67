// The Windows console's state for the control handler, which runs on a thread of its
// own: what was found, to give it back, the input's mode during a key wait, and the
// lock that the program's drawing and the handler take turns with.
#include "console/windows/console_state.hpp"
#include "console/terminal.hpp"

#include <atomic>

namespace {

// Read by the control handler's thread, so written before it is installed and never
// changed after, or atomic.
FoundConsole found;
std::atomic<DWORD> normalInputMode{0};
// Published after normalInputMode, so that the handler reads a whole mode.
std::atomic<HANDLE> rawInput{INVALID_HANDLE_VALUE};

// Taken by both threads; initialised statically, so that the handler may take it at any
// time. Whether the program's thread holds it is that thread's own business.
SRWLOCK drawing = SRWLOCK_INIT;
bool heldByTheProgram = false;

// How long the handler waits for a step of drawing: a step takes milliseconds.
constexpr int handOverWaitMs = 2000;

} // namespace

void watchConsole(const FoundConsole& console) {
    found = console;
}

const FoundConsole& foundConsole() {
    return found;
}

void noteInputMode(HANDLE input, DWORD normal, bool raw) {
    if (!raw) {
        rawInput = INVALID_HANDLE_VALUE;
        return;
    }
    normalInputMode = normal;
    rawInput = input;
}

HANDLE rawConsoleInput() {
    return rawInput;
}

void holdConsole() {
    if (heldByTheProgram) return;
    AcquireSRWLockExclusive(&drawing);
    heldByTheProgram = true;
}

void releaseConsole() {
    if (!heldByTheProgram) return;
    heldByTheProgram = false;
    ReleaseSRWLockExclusive(&drawing);
}

void holdConsoleToTheEnd() {
    for (int waited = 0; waited < handOverWaitMs; ++waited) {
        if (TryAcquireSRWLockExclusive(&drawing)) return;
        Sleep(1);
    }
}

void giveTerminalBackAtOnce() {
    if (found.output != INVALID_HANDLE_VALUE) {
        SetConsoleTextAttribute(found.output, found.attribute);
        if (found.cursor.dwSize != 0) SetConsoleCursorInfo(found.output, &found.cursor);
        if (found.outputCodePage != 0) SetConsoleOutputCP(found.outputCodePage);
    }
    HANDLE input = rawInput;
    if (input != INVALID_HANDLE_VALUE) SetConsoleMode(input, normalInputMode);
}
