// The Windows console's state as the program found it, which is given back at every
// end, also by the handler of Ctrl-C, Ctrl-Break and closing the window; and the lock
// that keeps that handler, on a thread of its own, from writing in the middle of what
// the program's thread draws. Only the console's Windows files use this.
#pragma once

#include <windows.h>

struct FoundConsole {
    HANDLE output = INVALID_HANDLE_VALUE;
    WORD attribute = 0x07; // whole, with the bright background bit and the others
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

// The program's thread holds the console from its first call in a step of drawing to
// the step's end, so that what it draws stands whole.
void holdConsole();
void releaseConsole();
// The control handler's thread: waits for the step being drawn to end, then keeps the
// console to the end of the process. Gives up waiting after a while rather than never
// giving the console back.
void holdConsoleToTheEnd();
