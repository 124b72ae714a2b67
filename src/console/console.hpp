// The text console, carried onto the terminal on standard output.
// Console operations and standard-output text share one buffered stream, so they
// share one screen and one cursor; only cells that change are sent to the terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr int screenColumns = 80;
inline constexpr int screenRows = 25;

// PC text attribute: bits 0-3 foreground, 4-6 background, 7 blink.
inline constexpr unsigned char normalAttribute = 0x07;
inline constexpr unsigned char colourYellow = 14;

enum class CursorShape : unsigned char { unknown, hidden, normal };

// What the terminal shows in one cell of the 80x25 screen, as far as we know.
struct ConsoleCell {
    unsigned char character = ' '; // code page 437
    unsigned char attribute = normalAttribute;
    bool known = false;
};

// Where the next byte lands on the terminal, as a VT terminal moves it.
struct TerminalCursor {
    int column = 1;
    int row = 1;
    bool known = false;
    bool wrapPending = false; // written in the last column; the next character wraps
};

struct Console {
    int fd = 1;
    bool hasScreen = false;     // standard output is a terminal and TERM is not "dumb"
    bool tracking = false;      // the terminal is at least 80x25, so cells can be tracked
    bool newlineReturns = true; // the terminal driver turns LF into CR LF
    bool utf8 = true;           // the locale's character set is UTF-8
    int terminalColumns = screenColumns;
    int terminalRows = screenRows;

    // Where the bytes go; when null they are written to fd. Tests record them.
    void (*sink)(void* context, const char* bytes, std::size_t count) = nullptr;
    void* sinkContext = nullptr;
    bool broken = false; // a write to fd failed; later output is dropped
    int writeError = 0;  // why it failed
    unsigned seenDisturbance = 0;
    std::uint64_t bytesSent = 0;

    char buffer[8192];
    std::size_t used = 0;

    unsigned char attribute = normalAttribute; // the console's current attribute
    TerminalCursor cursor;                     // where console output goes next
    TerminalCursor sent;                       // where the terminal's cursor really is
    bool sentAttributeKnown = false;
    unsigned char sentAttribute = normalAttribute;
    CursorShape sentShape = CursorShape::unknown;
    ConsoleCell cells[screenRows][screenColumns];
};

// Binds the console to fd: finds out whether it is a terminal and how it behaves.
void openConsole(Console& console, int fd);
// A console that plays to sink as a terminal of the given size would (for tests).
void openRecordedConsole(Console& console, int columns, int rows,
                         void (*sink)(void*, const char*, std::size_t), void* context);

void clearScreen(Console& console);
void moveCursor(Console& console, int column, int row);
void setTextColor(Console& console, unsigned char colour);
// Screen-only text in the current attribute; bytes are code page 437.
void writeText(Console& console, std::string_view cp437Text);
void setCursorShape(Console& console, CursorShape shape);

// Standard-output text: on a screen it lands at the cursor in the normal colours;
// otherwise it goes to the file or pipe unchanged.
void printText(Console& console, std::string_view text);
void printFormat(Console& console, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Sends a bell to the terminal, if there is one.
void ringBell(Console& console);

// Sends everything held back, with the terminal's colour back to normal.
void flushConsole(Console& console);
