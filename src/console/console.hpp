// The text console, carried onto the terminal on standard output.
// Console operations and standard-output text share one buffered stream, so they
// share one screen and one cursor. The console keeps a model of the 80x25 screen:
// only cells that change are sent, and after a resize or a stop the terminal is
// painted again from the model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr int screenColumns = 80;
inline constexpr int screenRows = 25;
// The part of the screen the program draws on: a smaller terminal gets no screen.
inline constexpr int usedColumns = 65;
inline constexpr int usedRows = 21;

// PC text attribute: bits 0-3 foreground, 4-6 background, 7 blink.
inline constexpr unsigned char normalAttribute = 0x07;
inline constexpr unsigned char colourYellow = 14;

enum class CursorShape : unsigned char { unknown, hidden, normal };

// How code-page-437 characters reach the terminal: as UTF-8, in 7 bits with the VT100
// line-drawing set for the frame and inverse blanks for blocks, or as they are, on a
// console whose output code page is 437.
enum class Charset : unsigned char { utf8, sevenBit, cp437 };

struct ConsoleCell {
    unsigned char character = ' '; // code page 437
    unsigned char attribute = normalAttribute;
    bool known = false; // the program put it there, by writing or clearing
    bool shown = false; // and the terminal shows it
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
    bool ours = false;          // our process group is the terminal's foreground group
    bool drawing = false;       // the screen is drawn: ours and big enough
    bool tracking = true;       // unchanged cells are not sent again (tests turn it off)
    bool newlineReturns = true; // the terminal driver turns LF into CR LF
    bool utf8 = true;           // the locale's character set is UTF-8, once utf8Known
    bool utf8Known = false;
    Charset charset = Charset::utf8;
    bool colour = true;          // NO_COLOR is not set
    bool errorsOnScreen = false; // standard error is the same terminal
    int terminalColumns = screenColumns;
    int terminalRows = screenRows;

    // Where the bytes go; when null they are written to fd. Tests record them.
    void (*sink)(void* context, const char* bytes, std::size_t count) = nullptr;
    void* sinkContext = nullptr;
    bool broken = false; // a write to fd failed; later output is dropped
    int writeError = 0;  // why it failed
    unsigned seenDisturbance = 0;
    bool ownsScreen = false; // it cleared the screen, so the model holds all of it
    bool repaintDue = false; // the terminal may show anything: paint it all again
    unsigned char clearedAttribute = normalAttribute;
    std::uint64_t bytesSent = 0;

    char buffer[8192];
    std::size_t used = 0;

    unsigned char attribute = normalAttribute; // the console's current attribute
    TerminalCursor cursor;                     // where console output goes next
    TerminalCursor sent;                       // where the terminal's cursor really is
    bool sentStyleKnown = false;
    unsigned sentStyle = normalAttribute; // the attribute, and 0x100 for inverse video
    bool sentGraphics = false;            // the terminal draws with its line-drawing set
    CursorShape shape = CursorShape::unknown;
    CursorShape sentShape = CursorShape::normal; // as a terminal is found
    ConsoleCell cells[screenRows][screenColumns];
};

// Binds the console to fd: finds out whether it is a terminal and how it behaves.
void openConsole(Console& console, int fd);
// The locale's character set is UTF-8. Asked of the system only when first needed,
// since reading the locale costs a program that has no terminal more than its work.
bool localeIsUtf8(Console& console);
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
// Standard-output text that belongs to the screen, such as a line inside the box:
// kept in the model always, sent only while the screen is drawn.
void printScreenText(Console& console, std::string_view text);
// A line meant for standard error: through the console when that is the same
// terminal, so that the screen stays whole; else straight to standard error.
void printErrorLine(Console& console, std::string_view line);
// Sends a bell to the terminal, if there is one.
void ringBell(Console& console);

// Notices a stop and continue, a resize, or a move to the background or back, and
// paints the screen again when it is ours once more.
void refreshConsole(Console& console);
// Sends everything held back, with the terminal's colour back to normal.
void flushConsole(Console& console);
