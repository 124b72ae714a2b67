// The terminal on Windows: the Win32 console, whose model is the PC text screen's:
// cells with one attribute, a cursor, code page 437. What the program found there is
// remembered so that it can be given back.
#include "console/terminal.hpp"

#include "console/windows/console_state.hpp"

#include <cstdlib>
#include <io.h>
#include <windows.h>

namespace {

HANDLE handleOf(const Terminal& terminal) {
    return reinterpret_cast<HANDLE>(terminal.handle);
}

// A console has no background jobs, and a resize is told only in its input.
void follow(Terminal&) {}

// The code page, the attribute and the cursor as found, for the programs that follow.
void giveBack(Terminal&) {
    giveTerminalBackAtOnce();
}

constexpr TerminalKind console = {follow, giveBack};

} // namespace

bool readLocaleIsUtf8() {
    return true; // the arguments, and so every name, arrive in UTF-8
}

void openTerminal(Terminal& terminal, int descriptor) {
    terminal.kind = &console;
    terminal.handle = static_cast<std::intptr_t>(_get_osfhandle(descriptor));
    const char* noColour = std::getenv("NO_COLOR");
    terminal.colour = noColour == nullptr || noColour[0] == '\0';
    DWORD mode = 0;
    HANDLE handle = handleOf(terminal);
    terminal.hasScreen = handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
    if (!terminal.hasScreen) return;
    FoundConsole found;
    found.output = handle;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(handle, &info)) found.attribute = info.wAttributes;
    found.outputCodePage = GetConsoleOutputCP();
    GetConsoleCursorInfo(handle, &found.cursor);
    watchConsole(found);
    SetConsoleOutputCP(437);
    terminal.charset = Charset::cp437;
    DWORD errorMode = 0;
    terminal.errorsOnScreen = GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &errorMode) != 0;
    terminal.newlineReturns = true;
    if (GetConsoleScreenBufferInfo(handle, &info)) {
        terminal.columns = info.srWindow.Right - info.srWindow.Left + 1;
        terminal.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    }
}
