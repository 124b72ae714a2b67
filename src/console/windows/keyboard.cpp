// Keys on Windows, as _getch gives them: one code, or for an arrow, a function key or
// Alt with a key a zero or 224 and then a second code, which the next wait takes.
// They are read as console input records, so that every key the console reports
// counts, whatever the C library's own table knows. Processed input is off during the
// wait, so that Ctrl-C is a key. Keys come from the console only, never from a pipe or
// a file: without one a wait ends at once.
#include "console/keyboard.hpp"

#include "base/windows/unique_handle.hpp"
#include "console/console.hpp"
#include "console/windows/console_state.hpp"

#include <io.h>
#include <windows.h>

namespace {

HANDLE inputHandle(const Keyboard& keyboard) {
    return reinterpret_cast<HANDLE>(keyboard.handle);
}

bool onlyAModifier(WORD key) {
    switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
        return true;
    default:
        return false;
    }
}

// The codes of the next key pressed: 1, or 2 for a key with no character. False when
// the console cannot be read.
bool readKey(HANDLE input, unsigned char (&codes)[2], std::size_t& count) {
    for (;;) {
        INPUT_RECORD record{};
        DWORD got = 0;
        if (!ReadConsoleInputW(input, &record, 1, &got) || got == 0) return false;
        if (record.EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        if (!key.bKeyDown || onlyAModifier(key.wVirtualKeyCode)) continue;
        wchar_t character = key.uChar.UnicodeChar;
        if (character >= 0xD800 && character < 0xDC00) continue; // its second half follows
        if (character == 0 && key.wVirtualKeyCode == VK_ESCAPE) character = 27;
        // Alt with a key is that key's scan code after a zero, as on the PC; AltGr, which
        // the console reports as Ctrl and Alt, types a character.
        bool alt = (key.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
        bool ctrl = (key.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
        if (character != 0 && alt && !ctrl) character = 0;
        if (character != 0) {
            codes[0] = character < 0x80 ? static_cast<unsigned char>(character) : '?';
            count = 1;
            return true;
        }
        // F11 and F12 are the grey keys' codes 133 and 134, as the BIOS gave them.
        WORD scan = key.wVirtualScanCode;
        bool grey = (key.dwControlKeyState & ENHANCED_KEY) != 0 || scan == 0x57 || scan == 0x58;
        codes[0] = grey ? 224 : 0;
        codes[1] = static_cast<unsigned char>(scan == 0x57 || scan == 0x58 ? scan + 46 : scan);
        count = 2;
        return true;
    }
}

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

} // namespace

// Standard input if it is the console, else the console's own input.
void openKeyboard(Keyboard& keyboard, Console& console) {
    keyboard.restLength = 0;
    keyboard.console = &console;
    keyboard.handle = -1;
    auto standardInput = reinterpret_cast<HANDLE>(_get_osfhandle(0));
    if (isConsole(standardInput)) {
        keyboard.handle = reinterpret_cast<std::intptr_t>(standardInput);
        return;
    }
    // Kept open for the rest of the process, once it is known to be a console.
    UniqueHandle input(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
    if (isConsole(input.get())) keyboard.handle = reinterpret_cast<std::intptr_t>(input.release());
}

void takeKeyboard(Keyboard&) {} // a console has no background jobs

void waitKey(Keyboard& keyboard) {
    if (keyboard.restLength > 0) {
        keyboard.restLength = 0; // the second code of an extended key
        return;
    }
    if (keyboard.handle == -1) return;
    if (keyboard.console != nullptr) flushConsole(*keyboard.console);
    HANDLE input = inputHandle(keyboard);
    DWORD normal = 0;
    GetConsoleMode(input, &normal);
    noteInputMode(input, normal, true);
    SetConsoleMode(input, normal & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                       ENABLE_ECHO_INPUT));
    unsigned char codes[2];
    std::size_t count = 0;
    if (readKey(input, codes, count) && count == 2) {
        keyboard.rest[0] = codes[1];
        keyboard.restLength = 1;
    }
    SetConsoleMode(input, normal);
    noteInputMode(input, normal, false);
}
