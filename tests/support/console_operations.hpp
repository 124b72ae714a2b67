// One console operation chosen by number, for tests that play random sequences on
// two consoles and compare their screens.
#pragma once

#include "console/console.hpp"

#include <string>

inline constexpr unsigned consoleOperationKinds = 8;
// The operation after which the terminal may show anything: a resize or a stop.
inline constexpr unsigned consoleDisturbance = 6;

// Operations 3, 4 and 7 write text; 0 and 1 use the column and row.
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
    default:
        printScreenText(console, text);
        break;
    }
}
