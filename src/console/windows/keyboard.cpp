// Keys on Windows, as _getch gives them: one code, or for an arrow or a function key a
// zero or 224 and then a second code, which the next wait takes. Processed input is
// off during the wait, so that Ctrl-C is a key. Without a console, one byte of
// standard input per wait.
#include "console/keyboard.hpp"

#include "console/console.hpp"
#include "console/windows/console_state.hpp"

#include <conio.h>
#include <io.h>
#include <windows.h>

namespace {

HANDLE inputHandle(const Keyboard& keyboard) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(keyboard.fd));
}

} // namespace

void openKeyboard(Keyboard& keyboard, Console& console) {
    keyboard.restLength = 0;
    keyboard.console = &console;
    keyboard.fd = 0;
    DWORD mode = 0;
    keyboard.isTerminal = GetConsoleMode(inputHandle(keyboard), &mode) != 0;
}

void waitKey(Keyboard& keyboard) {
    if (keyboard.restLength > 0) {
        keyboard.restLength = 0; // the second code of an extended key
        return;
    }
    if (!keyboard.isTerminal) {
        char ignored = 0;
        DWORD got = 0;
        ReadFile(inputHandle(keyboard), &ignored, 1, &got, nullptr);
        return;
    }
    if (keyboard.console != nullptr) flushConsole(*keyboard.console);
    HANDLE input = inputHandle(keyboard);
    DWORD normal = 0;
    GetConsoleMode(input, &normal);
    noteInputMode(input, normal, true);
    SetConsoleMode(input, normal & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                       ENABLE_ECHO_INPUT));
    int code = _getch();
    if (code == 0 || code == 224) {
        keyboard.rest[0] = static_cast<unsigned char>(_getch());
        keyboard.restLength = 1;
    }
    SetConsoleMode(input, normal);
    noteInputMode(input, normal, false);
}
