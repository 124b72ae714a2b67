// The console's model of the screen: what the program put in each cell, and whether
// the terminal shows it. Only changed cells, needed moves and needed colour changes
// are sent; the screen is drawn while the terminal is ours and big enough, and
// painted again from the model when it comes back or was disturbed.
#include "console/console.hpp"

#include "console/process.hpp"
#include "console/terminal.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

ConsoleCell* modelCell(Console& console, const TerminalCursor& at) {
    if (!at.known || at.column < 1 || at.row < 1 || at.column > screenColumns ||
        at.row > screenRows)
        return nullptr;
    return &console.cells[at.row - 1][at.column - 1];
}

bool onTerminal(const Console& console, const TerminalCursor& at) {
    return at.column <= console.terminalColumns && at.row <= console.terminalRows;
}

// Erasing takes the background only; the foreground of a blank is the normal one.
unsigned char blankAttribute(unsigned char attribute) {
    return static_cast<unsigned char>((attribute & 0x70) | normalAttribute);
}

// The terminal may show anything now; the model still knows what belongs there.
void loseTerminal(Console& console) {
    console.sent.known = false;
    console.sentStyleKnown = false;
    for (auto& row : console.cells)
        for (auto& cell : row)
            cell.shown = false;
}

// Text the model cannot follow went out: neither the cursor nor any cell is known.
void loseEverything(Console& console) {
    console.sent.known = false;
    console.cursor.known = false;
    console.ownsScreen = false;
    for (auto& row : console.cells)
        for (auto& cell : row)
            cell = {};
}

void syncStyle(Console& console, unsigned char attribute, bool inverse) {
    unsigned style = console.colour ? attribute : normalAttribute;
    if (inverse) style |= inverseStyle;
    if (console.sentStyleKnown && console.sentStyle == style) return;
    sendStyle(console, style);
    console.sentStyle = style;
    console.sentStyleKnown = true;
}

bool samePlace(const TerminalCursor& a, const TerminalCursor& b) {
    return a.known && b.known && a.column == b.column && a.row == b.row &&
           a.wrapPending == b.wrapPending;
}

void syncCursor(Console& console) {
    TerminalCursor& at = console.cursor;
    if (!at.known || samePlace(at, console.sent) || !onTerminal(console, at)) return;
    sendMove(console, at.column, at.row);
    at.wrapPending = false;
    console.sent = at;
}

// The terminal scrolled: its rows, as far as the model holds them, move up one.
void scrollUp(Console& console, bool onTheTerminal) {
    int rows = console.terminalRows < screenRows ? console.terminalRows : screenRows;
    std::memmove(console.cells[0], console.cells[1],
                 sizeof console.cells[0] * static_cast<std::size_t>(rows - 1));
    // The new last row is blank, unless the terminal has rows below the model's.
    bool blank = console.terminalRows <= screenRows;
    for (auto& cell : console.cells[rows - 1])
        cell = ConsoleCell{' ', normalAttribute, blank, blank && onTheTerminal};
    if (!onTheTerminal && console.drawing) console.repaintDue = true;
}

// A line feed as the terminal does it; below the terminal's last row, where nothing
// is shown, the cursor only goes down.
void lineFeed(Console& console, TerminalCursor& at, bool onTheTerminal) {
    at.wrapPending = false;
    if (console.newlineReturns) at.column = 1;
    if (at.row > console.terminalRows) {
        if (at.row < screenRows) ++at.row;
    } else if (at.row < console.terminalRows) {
        ++at.row;
    } else {
        scrollUp(console, onTheTerminal);
    }
}

// The cursor after a character: it waits at the last column, as a VT terminal's does.
void advance(const Console& console, TerminalCursor& at) {
    int width = at.column <= console.terminalColumns ? console.terminalColumns : screenColumns;
    if (at.column < width)
        ++at.column;
    else
        at.wrapPending = true;
}

// A cell that goes into the model only: the terminal is not drawn, or cannot show it.
void recordCell(Console& console, unsigned char character, unsigned char attribute) {
    TerminalCursor& at = console.cursor;
    if (!at.known) return;
    if (at.wrapPending) {
        at.column = 1;
        lineFeed(console, at, false);
    }
    if (ConsoleCell* cell = modelCell(console, at)) *cell = {character, attribute, true, false};
    advance(console, at);
}

bool recordedOnly(const Console& console) {
    return !console.drawing || (console.cursor.known && !onTerminal(console, console.cursor));
}

// One character cell at the cursor; skipped when the terminal already shows it.
void putCell(Console& console, unsigned char character, unsigned char attribute,
             const Glyph& glyph) {
    if (recordedOnly(console)) {
        recordCell(console, character, attribute);
        return;
    }
    TerminalCursor& at = console.cursor;
    if (console.tracking && at.known && !at.wrapPending && at.column < console.terminalColumns) {
        const ConsoleCell* cell = modelCell(console, at);
        if (cell != nullptr && cell->shown && cell->character == character &&
            cell->attribute == attribute) {
            ++at.column;
            return;
        }
    }
    syncCursor(console);
    syncStyle(console, attribute, glyph.inverse);
    sendGlyph(console, glyph);
    if (!at.known) {
        loseEverything(console);
        return;
    }
    if (at.wrapPending) {
        at.column = 1;
        lineFeed(console, at, true);
    }
    if (ConsoleCell* cell = modelCell(console, at)) *cell = {character, attribute, true, true};
    advance(console, at);
    console.sent = at;
}

void putControl(Console& console, char control) {
    TerminalCursor& at = console.cursor;
    if (recordedOnly(console)) {
        if (!at.known) return;
        if (control == '\n') {
            lineFeed(console, at, false);
        } else {
            at.column = 1;
            at.wrapPending = false;
        }
        return;
    }
    syncCursor(console);
    syncStyle(console, normalAttribute, false);
    sendText(console, {&control, 1});
    if (!at.known) {
        loseEverything(console);
        return;
    }
    if (control == '\n') {
        lineFeed(console, at, true);
    } else {
        at.column = 1;
        at.wrapPending = false;
    }
    console.sent = at;
}

bool isPlain(unsigned char byte) {
    return byte >= 0x20 && byte < 0x7F;
}

// Text the model cannot follow goes out as it is; afterwards nothing is assumed.
void putOpaque(Console& console, std::string_view text, unsigned char attribute, bool cp437) {
    if (console.drawing) {
        syncCursor(console);
        syncStyle(console, attribute, false);
        if (cp437) {
            for (char c : text)
                sendGlyph(console, glyphFor(console, static_cast<unsigned char>(c)));
        } else {
            sendText(console, text);
        }
    }
    loseEverything(console);
}

void putText(Console& console, std::string_view text, unsigned char attribute, bool cp437) {
    // Before the screen is cleared or the cursor placed, text lands where the shell left it.
    if (!console.cursor.known) {
        putOpaque(console, text, attribute, cp437);
        return;
    }
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (!isPlain(byte) && c != '\n' && c != '\r' && !(cp437 && byte >= 0x80)) {
            putOpaque(console, text, attribute, cp437);
            return;
        }
    }
    for (const char& c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\n' || c == '\r')
            putControl(console, c);
        else
            putCell(console, byte, attribute, cp437 ? glyphFor(console, byte) : Glyph{{&c, 1}});
    }
}

// The whole screen again from the model: cleared, every cell that is not blank, the
// cursor's shape and its place.
void repaint(Console& console) {
    console.repaintDue = false;
    loseTerminal(console);
    if (!console.ownsScreen) return;
    syncStyle(console, console.clearedAttribute, false);
    console.sentGraphics = true; // whatever set the terminal was left in, the usual one
    sendClear(console);
    console.sent = {1, 1, true, false};
    const unsigned char blank = blankAttribute(console.clearedAttribute);
    int rows = console.terminalRows < screenRows ? console.terminalRows : screenRows;
    int columns = console.terminalColumns < screenColumns ? console.terminalColumns : screenColumns;
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            ConsoleCell& cell = console.cells[row - 1][column - 1];
            if (!cell.known) cell = {' ', blank, true, false};
            cell.shown = true;
            if (cell.character == ' ' && cell.attribute == blank) continue;
            TerminalCursor at{column, row, true, false};
            if (!samePlace(at, console.sent)) sendMove(console, column, row);
            Glyph glyph = glyphFor(console, cell.character);
            syncStyle(console, cell.attribute, glyph.inverse);
            sendGlyph(console, glyph);
            advance(console, at);
            console.sent = at;
        }
    }
    if (console.shape != CursorShape::unknown) {
        sendCursorShape(console, console.shape);
        console.sentShape = console.shape;
    }
    syncStyle(console, normalAttribute, false);
    syncCursor(console);
}

} // namespace

void openConsole(Console& console, int fd) {
    openTerminal(console, fd);
    refreshConsole(console);
}

bool localeIsUtf8(Console& console) {
    if (!console.utf8Known) {
        console.utf8 = readLocaleIsUtf8();
        console.utf8Known = true;
    }
    return console.utf8;
}

void openRecordedConsole(Console& console, int columns, int rows,
                         void (*sink)(void*, const char*, std::size_t), void* context) {
    console.fd = -1;
    console.hasScreen = true;
    console.terminalColumns = columns;
    console.terminalRows = rows;
    console.sink = sink;
    console.sinkContext = context;
    refreshConsole(console);
}

void clearScreen(Console& console) {
    if (!console.hasScreen) return;
    refreshConsole(console);
    const unsigned char blank = blankAttribute(console.attribute);
    for (auto& row : console.cells)
        for (auto& cell : row)
            cell = {' ', blank, true, console.drawing};
    console.ownsScreen = true;
    console.clearedAttribute = console.attribute;
    console.cursor = {1, 1, true, false};
    if (!console.drawing) return;
    syncStyle(console, console.attribute, false);
    sendClear(console);
    console.sent = console.cursor;
}

void moveCursor(Console& console, int column, int row) {
    if (!console.hasScreen) return;
    if (column < 1 || column > screenColumns || row < 1 || row > screenRows) return;
    console.cursor = {column, row, true, false};
}

void setTextColor(Console& console, unsigned char colour) {
    console.attribute = static_cast<unsigned char>((console.attribute & 0x70) | (colour & 0x8F));
}

void writeText(Console& console, std::string_view cp437Text) {
    if (!console.hasScreen) return;
    putText(console, cp437Text, console.attribute, true);
}

void setCursorShape(Console& console, CursorShape shape) {
    if (!console.hasScreen) return;
    console.shape = shape;
    // Hidden only with the screen drawn, but shown again also on a terminal that has
    // become too small since.
    if (!console.ours || console.sentShape == shape) return;
    if (shape == CursorShape::hidden && !console.drawing) return;
    sendCursorShape(console, shape);
    console.sentShape = shape;
}

void printText(Console& console, std::string_view text) {
    if (!console.hasScreen) {
        sendText(console, text);
        return;
    }
    refreshConsole(console);
    // Not drawn: the text goes out plainly, where the terminal's cursor is.
    if (!console.drawing) sendText(console, text);
    putText(console, text, normalAttribute, false);
}

void printFormat(Console& console, const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length < 0) return;
    std::size_t count = static_cast<std::size_t>(length);
    printText(console, {text, count < sizeof text ? count : sizeof text - 1});
}

void printScreenText(Console& console, std::string_view text) {
    if (!console.hasScreen) return;
    putText(console, text, normalAttribute, false);
}

void printErrorLine(Console& console, std::string_view line) {
    if (console.hasScreen && console.errorsOnScreen) {
        printText(console, line);
        flushConsole(console);
        return;
    }
    flushConsole(console);
    writeErrorLine(line);
}

void ringBell(Console& console) {
    if (!console.hasScreen) return;
    sendBell(console);
    writeOut(console);
}

void refreshConsole(Console& console) {
    if (!console.hasScreen) return;
    unsigned now = terminalDisturbances();
    if (console.sink == nullptr && now != console.seenDisturbance) {
        console.seenDisturbance = now;
        readTerminalSize(console);
        loseTerminal(console);
        console.repaintDue = true;
    }
    console.ours = terminalIsOurs(console);
    bool draw =
        console.ours && console.terminalColumns >= usedColumns && console.terminalRows >= usedRows;
    if (draw && !console.drawing) console.repaintDue = true;
    console.drawing = draw;
    if (draw && console.repaintDue) repaint(console);
}

void flushConsole(Console& console) {
    if (console.hasScreen && console.drawing) {
        if (console.sentStyleKnown && console.sentStyle != normalAttribute)
            syncStyle(console, normalAttribute, false);
        endLineDrawing(console);
        syncCursor(console);
    }
    writeOut(console);
}
