// The process services on Windows: the fatal ends give the console back as it was
// found; Ctrl-C while a key is awaited is that key.
#include "console/process.hpp"
#include "console/terminal.hpp"
#include "console/windows/console_state.hpp"
#include "fatal/fatal.hpp"

#include <windows.h>

namespace {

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

} // namespace

void startProcessServices() {
    catchFatalEnds({giveTerminalBackAtOnce, holdConsoleToTheEnd, ctrlCIsKey});
}
