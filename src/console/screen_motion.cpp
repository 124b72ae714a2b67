// The cursor and the scrolling of a VT terminal, as the screen model follows them.
#include "console/screen_motion.hpp"

#include <cstring>

ScreenCell* modelCell(ScreenModel& screen, const ScreenCursor& at) {
    if (!at.known || at.column < 1 || at.row < 1 || at.column > screenColumns ||
        at.row > screenRows)
        return nullptr;
    return &screen.cells[at.row - 1][at.column - 1];
}

bool onTerminal(const ScreenModel& screen, const ScreenCursor& at) {
    return at.column <= screen.columns && at.row <= screen.rows;
}

unsigned char blankAttribute(unsigned char attribute) {
    return static_cast<unsigned char>((attribute & 0x70) | normalAttribute);
}

void loseTerminal(ScreenModel& screen) {
    screen.sent.known = false;
    screen.sentStyleKnown = false;
    for (auto& row : screen.cells)
        for (auto& cell : row)
            cell.shown = false;
}

void loseEverything(ScreenModel& screen) {
    screen.sent.known = false;
    screen.cursor.known = false;
    screen.ownsScreen = false;
    for (auto& row : screen.cells)
        for (auto& cell : row)
            cell = {};
}

bool samePlace(const ScreenCursor& a, const ScreenCursor& b) {
    return a.known && b.known && a.column == b.column && a.row == b.row &&
           a.wrapPending == b.wrapPending;
}

namespace {

// The terminal scrolled: its rows, as far as the model holds them, move up one.
void scrollUp(ScreenModel& screen, bool onTheTerminal) {
    int rows = screen.rows < screenRows ? screen.rows : screenRows;
    std::memmove(screen.cells[0], screen.cells[1],
                 sizeof screen.cells[0] * static_cast<std::size_t>(rows - 1));
    // The new last row is blank, unless the terminal has rows below the model's.
    bool blank = screen.rows <= screenRows;
    for (auto& cell : screen.cells[rows - 1])
        cell = ScreenCell{' ', normalAttribute, blank, blank && onTheTerminal};
    if (!onTheTerminal && screen.drawn) screen.repaintDue = true;
}

} // namespace

// A line feed as the terminal does it; below the terminal's last row, where nothing
// is shown, the cursor only goes down.
void lineFeed(ScreenModel& screen, const Terminal& terminal, ScreenCursor& at, bool onTheTerminal) {
    at.wrapPending = false;
    if (terminal.newlineReturns) at.column = 1;
    if (at.row > screen.rows) {
        if (at.row < screenRows) ++at.row;
    } else if (at.row < screen.rows) {
        ++at.row;
    } else {
        scrollUp(screen, onTheTerminal);
    }
}

void advance(const ScreenModel& screen, ScreenCursor& at) {
    int width = at.column <= screen.columns ? screen.columns : screenColumns;
    if (at.column < width)
        ++at.column;
    else
        at.wrapPending = true;
}

void recordCell(ScreenModel& screen, const Terminal& terminal, unsigned char character,
                unsigned char attribute) {
    ScreenCursor& at = screen.cursor;
    if (!at.known) return;
    if (at.wrapPending) {
        at.column = 1;
        lineFeed(screen, terminal, at, false);
    }
    if (ScreenCell* cell = modelCell(screen, at)) *cell = {character, attribute, true, false};
    advance(screen, at);
}

void moveForControl(ScreenModel& screen, const Terminal& terminal, char control,
                    bool onTheTerminal) {
    ScreenCursor& at = screen.cursor;
    if (control == '\n') {
        lineFeed(screen, terminal, at, onTheTerminal);
    } else {
        at.column = 1;
        at.wrapPending = false;
    }
}
