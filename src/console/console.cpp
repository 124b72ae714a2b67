// The console on a VT terminal: a model of what the terminal shows, so that only
// changed cells, needed cursor moves and needed colour changes are sent.
#include "console/console.hpp"

#include "console/cp437.hpp"
#include "console/process.hpp"

#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

void drain(Console& console) {
    if (console.used == 0) return;
    const char* bytes = console.buffer;
    std::size_t left = console.used;
    console.used = 0;
    console.bytesSent += left;
    if (console.broken) return;
    if (console.sink != nullptr) {
        console.sink(console.sinkContext, bytes, left);
        return;
    }
    while (left > 0) {
        ssize_t done = ::write(console.fd, bytes, left);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            console.broken = true;
            console.writeError = done < 0 ? errno : EIO;
            return;
        }
        bytes += done;
        left -= static_cast<std::size_t>(done);
    }
}

void send(Console& console, const char* bytes, std::size_t count) {
    while (count > 0) {
        if (console.used == sizeof console.buffer) drain(console);
        std::size_t room = sizeof console.buffer - console.used;
        std::size_t piece = count < room ? count : room;
        std::memcpy(console.buffer + console.used, bytes, piece);
        console.used += piece;
        bytes += piece;
        count -= piece;
    }
}

void send(Console& console, std::string_view text) {
    send(console, text.data(), text.size());
}

char* putNumber(char* out, int value) {
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0)
        *out++ = digits[--count];
    return out;
}

void invalidateCells(Console& console) {
    if (!console.tracking) return;
    for (auto& row : console.cells)
        for (auto& cell : row)
            cell.known = false;
}

// Forgets where the cursor is and what the screen shows: the terminal knows better.
void loseTrack(Console& console) {
    console.cursor.known = false;
    console.sent.known = false;
    invalidateCells(console);
}

void readTerminalSize(Console& console) {
    winsize size{};
    if (::ioctl(console.fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        console.terminalColumns = size.ws_col;
        console.terminalRows = size.ws_row;
    }
    console.tracking =
        console.terminalColumns >= screenColumns && console.terminalRows >= screenRows;
}

// After a stop and continue, or a resize, the screen may hold anything.
void checkDisturbance(Console& console) {
    if (console.sink != nullptr) return;
    unsigned now = terminalDisturbances();
    if (now == console.seenDisturbance) return;
    console.seenDisturbance = now;
    readTerminalSize(console);
    loseTrack(console);
    console.sentAttributeKnown = false;
}

void syncAttribute(Console& console, unsigned char attribute) {
    if (console.sentAttributeKnown && console.sentAttribute == attribute) return;
    // PC colour numbers in the order of the ANSI ones.
    static constexpr int ansiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    char sequence[24] = "\x1b[0";
    char* out = sequence + 3;
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    if (foreground != 7) {
        *out++ = ';';
        out = putNumber(out, foreground < 8 ? 30 + ansiOrder[foreground]
                                            : 90 + ansiOrder[foreground - 8]);
    }
    if (background != 0) {
        *out++ = ';';
        out = putNumber(out, 40 + ansiOrder[background]);
    }
    if ((attribute & 0x80) != 0) {
        *out++ = ';';
        *out++ = '5';
    }
    *out++ = 'm';
    send(console, sequence, static_cast<std::size_t>(out - sequence));
    console.sentAttribute = attribute;
    console.sentAttributeKnown = true;
}

bool samePlace(const TerminalCursor& a, const TerminalCursor& b) {
    return a.known && b.known && a.column == b.column && a.row == b.row &&
           a.wrapPending == b.wrapPending;
}

void syncCursor(Console& console) {
    if (!console.cursor.known || samePlace(console.cursor, console.sent)) return;
    char sequence[24] = "\x1b[";
    char* out = putNumber(sequence + 2, console.cursor.row);
    *out++ = ';';
    out = putNumber(out, console.cursor.column);
    *out++ = 'H';
    send(console, sequence, static_cast<std::size_t>(out - sequence));
    console.cursor.wrapPending = false;
    console.sent = console.cursor;
}

ConsoleCell* trackedCell(Console& console, const TerminalCursor& at) {
    if (!console.tracking || at.column > screenColumns || at.row > screenRows) return nullptr;
    return &console.cells[at.row - 1][at.column - 1];
}

void scrollUp(Console& console) {
    if (!console.tracking) return;
    std::memmove(console.cells[0], console.cells[1], sizeof console.cells[0] * (screenRows - 1));
    for (auto& cell : console.cells[screenRows - 1])
        cell = ConsoleCell{' ', normalAttribute, console.terminalRows == screenRows};
}

void lineFeed(Console& console, TerminalCursor& at) {
    at.wrapPending = false;
    if (console.newlineReturns) at.column = 1;
    if (at.row < console.terminalRows)
        ++at.row;
    else
        scrollUp(console);
}

// One character cell written at the cursor; skipped when the terminal already shows it.
void putCell(Console& console, unsigned char character, unsigned char attribute,
             std::string_view glyph) {
    TerminalCursor& at = console.cursor;
    if (at.known && !at.wrapPending && at.column < console.terminalColumns) {
        const ConsoleCell* cell = trackedCell(console, at);
        if (cell != nullptr && cell->known && cell->character == character &&
            cell->attribute == attribute) {
            ++at.column;
            return;
        }
    }
    syncCursor(console);
    syncAttribute(console, attribute);
    send(console, glyph);
    if (!at.known) {
        loseTrack(console);
        return;
    }
    if (at.wrapPending) {
        at.column = 1;
        lineFeed(console, at);
    }
    if (ConsoleCell* cell = trackedCell(console, at)) *cell = {character, attribute, true};
    if (at.column < console.terminalColumns)
        ++at.column;
    else
        at.wrapPending = true;
    console.sent = at;
}

void putControl(Console& console, char control) {
    syncCursor(console);
    syncAttribute(console, normalAttribute);
    send(console, &control, 1);
    TerminalCursor& at = console.cursor;
    if (!at.known) {
        loseTrack(console);
        return;
    }
    if (control == '\n') {
        lineFeed(console, at);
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
    syncCursor(console);
    syncAttribute(console, attribute);
    if (cp437) {
        for (char c : text)
            send(console, cp437ToUtf8(static_cast<unsigned char>(c)));
    } else {
        send(console, text);
    }
    loseTrack(console);
}

void putText(Console& console, std::string_view text, unsigned char attribute, bool cp437) {
    checkDisturbance(console);
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (!isPlain(byte) && c != '\n' && c != '\r' && !(cp437 && byte >= 0x80)) {
            putOpaque(console, text, attribute, cp437);
            return;
        }
    }
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\n' || c == '\r')
            putControl(console, c);
        else
            putCell(console, byte, attribute, cp437 ? cp437ToUtf8(byte) : std::string_view(&c, 1));
        if (!console.tracking) console.cursor.known = console.sent.known = false;
    }
}

bool localeIsUtf8() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset != nullptr &&
           (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

} // namespace

void openConsole(Console& console, int fd) {
    console.fd = fd;
    console.utf8 = localeIsUtf8();
    const char* term = std::getenv("TERM");
    console.hasScreen = ::isatty(fd) == 1 && !(term != nullptr && std::strcmp(term, "dumb") == 0);
    if (!console.hasScreen) return;
    termios mode{};
    if (::tcgetattr(fd, &mode) == 0)
        console.newlineReturns = (mode.c_oflag & OPOST) != 0 && (mode.c_oflag & ONLCR) != 0;
    readTerminalSize(console);
    console.seenDisturbance = terminalDisturbances();
    watchTerminal(fd);
}

void openRecordedConsole(Console& console, int columns, int rows,
                         void (*sink)(void*, const char*, std::size_t), void* context) {
    console.fd = -1;
    console.hasScreen = true;
    console.terminalColumns = columns;
    console.terminalRows = rows;
    console.tracking = columns >= screenColumns && rows >= screenRows;
    console.sink = sink;
    console.sinkContext = context;
}

void clearScreen(Console& console) {
    if (!console.hasScreen) return;
    checkDisturbance(console);
    syncAttribute(console, console.attribute);
    send(console, "\x1b[H\x1b[2J");
    // Erasing takes the background only; the foreground of a blank is the normal one.
    const auto blank = static_cast<unsigned char>((console.attribute & 0x70) | normalAttribute);
    for (auto& row : console.cells)
        for (auto& cell : row)
            cell = {' ', blank, console.tracking};
    console.cursor = {1, 1, true, false};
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
    if (!console.hasScreen || console.sentShape == shape) return;
    send(console, shape == CursorShape::hidden ? "\x1b[?25l" : "\x1b[?25h");
    console.sentShape = shape;
    if (console.sink == nullptr) noteCursorHidden(shape == CursorShape::hidden);
}

void printText(Console& console, std::string_view text) {
    if (!console.hasScreen) {
        send(console, text);
        return;
    }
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

void ringBell(Console& console) {
    if (!console.hasScreen) return;
    send(console, "\a");
    drain(console);
}

void flushConsole(Console& console) {
    if (console.hasScreen) {
        if (console.sentAttributeKnown && console.sentAttribute != normalAttribute)
            syncAttribute(console, normalAttribute);
        syncCursor(console);
    }
    drain(console);
}
