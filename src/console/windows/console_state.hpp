// The Windows console's state as the program found it, which is given back at the end
// and by the handler of Ctrl-C, Ctrl-Break and closing the window. Only the console's
// Windows files use this.
#pragma once

#include <windows.h>

struct FoundConsole {
    HANDLE output = INVALID_HANDLE_VALUE;
    WORD attribute = 0x07;
    UINT outputCodePage = 0;
    CONSOLE_CURSOR_INFO cursor{};
};

// Remembered when the terminal is opened.
void watchConsole(const FoundConsole& found);
const FoundConsole& foundConsole();
// While raw, the keyboard's console input is in raw mode and normal is its mode before.
void noteInputMode(HANDLE input, DWORD normal, bool raw);
// The handle of console input in raw mode, or INVALID_HANDLE_VALUE.
HANDLE rawConsoleInput();
