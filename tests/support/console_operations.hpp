// One console operation chosen by number, for tests that play random sequences on
// two consoles and compare their screens.
#pragma once

#include "console/console.hpp"

#include <string>

inline constexpr unsigned consoleOperationKinds = 9;
// The operation after which the terminal may show anything: a resize or a stop.
inline constexpr unsigned consoleDisturbance = 6;
// The terminal made too small for the screen, or given its 80x25 back.
inline constexpr unsigned consoleResize = 8;

// Operations 3, 4 and 7 write text; 0, 1 and 8 use the column and row.
inline void applyConsoleOperation(Console& console, unsigned kind, int column, int row,
                                  const std::string& text) {
    switch (kind % consoleOperationKinds) {
    case 0:
        moveCursor(console, column, row);
        break;
    case 1:
        setTextColor(console, static_cast<unsigned char>(column + row));
        break;
    case 2:
        flushConsole(console);
        break;
    case 3:
        writeText(console, text);
        break;
    case 4:
        printText(console, text);
        break;
    case 5:
        clearScreen(console);
        break;
    case consoleDisturbance:
        ++console.terminal.disturbances;
        refreshConsole(console);
        break;
    case consoleResize: {
        bool small = console.terminal.columns == 80;
        console.terminal.columns = small ? 20 + column % 45 : 80;
        console.terminal.rows = small ? 5 + row % 16 : 25;
        ++console.terminal.disturbances;
        refreshConsole(console);
        break;
    }
    default:
        printScreenText(console, text);
        break;
    }
}

// Makes the console to compare with, one that sends every cell: called before each
// operation, it forgets what the terminal shows, so that nothing is skipped as there.
inline void forgetWhatIsShown(Console& console) {
    for (auto& cells : console.screen.cells)
        for (ScreenCell& cell : cells)
            cell.shown = false;
}
