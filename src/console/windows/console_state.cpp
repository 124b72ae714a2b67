// The Windows console's state for the control handler, which runs on a thread of its
// own: what was found, to give it back, and the input's mode during a key wait.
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

void giveTerminalBackAtOnce() {
    if (found.output != INVALID_HANDLE_VALUE) {
        SetConsoleTextAttribute(found.output, found.attribute);
        if (found.cursor.dwSize != 0) SetConsoleCursorInfo(found.output, &found.cursor);
        if (found.outputCodePage != 0) SetConsoleOutputCP(found.outputCodePage);
    }
    HANDLE input = rawInput;
    if (input != INVALID_HANDLE_VALUE) SetConsoleMode(input, normalInputMode);
}
