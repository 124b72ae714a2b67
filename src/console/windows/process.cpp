// Fatal ends on Windows: Ctrl-C, Ctrl-Break and closing the window reach a console
// control handler, faults an unhandled-exception filter, abort its signal; each gives
// the console back as it was found and removes an unfinished output, then lets the
// process end as it would have.
#include "console/process.hpp"
#include "console/process_system.hpp"
#include "console/windows/console_state.hpp"

#include <csignal>
#include <cstdlib>
#include <shellapi.h>
#include <windows.h>

namespace {

FoundConsole found;
volatile LONG endingByControl = 0;
HANDLE volatile rawInput = INVALID_HANDLE_VALUE;
DWORD normalInputMode = 0;

// Ctrl-C while a key is awaited is that key. A console with processed input off
// gives it as one; where it still comes as an event (Wine on a terminal, or another
// process), it is put back into the input as the key it was.
bool ctrlCIsKey() {
    HANDLE input = rawInput;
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
        // that it neither counts the run as complete nor ends it as such.
        InterlockedExchange(&endingByControl, 1);
        giveTerminalBack();
        runFatalEndCleanup();
        ExitProcess(STATUS_CONTROL_C_EXIT);
    default:
        return FALSE;
    }
}

LONG WINAPI onFault(EXCEPTION_POINTERS*) {
    giveTerminalBack();
    runFatalEndCleanup();
    return EXCEPTION_CONTINUE_SEARCH;
}

void onAbort(int) {
    giveTerminalBack();
    runFatalEndCleanup();
}

// The arguments in UTF-8, in fixed room: the command line is at most 32767 characters.
char argumentBytes[3 * 32768 + 2 * 16384];
char* arguments[16384 + 1];

} // namespace

void watchConsole(const FoundConsole& console) {
    found = console;
}

const FoundConsole& foundConsole() {
    return found;
}

void noteInputMode(HANDLE input, DWORD normal, bool raw) {
    normalInputMode = normal;
    rawInput = raw ? input : INVALID_HANDLE_VALUE;
}

void catchFatalEnds() {
    SetConsoleCtrlHandler(onControl, TRUE);
    SetUnhandledExceptionFilter(onFault);
    std::signal(SIGABRT, onAbort);
}

void endAtOnce(int status) {
    std::_Exit(status);
}

char** programArguments(int argumentCount, char** argumentList) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr || count != argumentCount || count > 16384) return argumentList;
    char* out = argumentBytes;
    char* end = argumentBytes + sizeof argumentBytes;
    for (int i = 0; i < count; ++i) {
        int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, out, static_cast<int>(end - out),
                                         nullptr, nullptr);
        if (length <= 0) {
            LocalFree(wide);
            return argumentList;
        }
        arguments[i] = out;
        out += length;
    }
    arguments[count] = nullptr;
    LocalFree(wide);
    return arguments;
}

bool fatalEndUnderway() {
    return endingByControl != 0;
}

unsigned terminalDisturbances() {
    return 0; // a resize is not followed here
}

void giveTerminalBack() {
    if (found.output != INVALID_HANDLE_VALUE) {
        SetConsoleTextAttribute(found.output, found.attribute);
        if (found.cursor.dwSize != 0) SetConsoleCursorInfo(found.output, &found.cursor);
        if (found.outputCodePage != 0) SetConsoleOutputCP(found.outputCodePage);
    }
    if (rawInput != INVALID_HANDLE_VALUE) SetConsoleMode(rawInput, normalInputMode);
}

bool inForeground(int) {
    return true;
}

void writeToStandardError(const char* bytes, std::size_t count) {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    while (count > 0) {
        DWORD done = 0;
        if (!WriteFile(error, bytes, static_cast<DWORD>(count), &done, nullptr) || done == 0)
            return;
        bytes += done;
        count -= done;
    }
}

void waitForTheEnd() {
    Sleep(INFINITE);
}
