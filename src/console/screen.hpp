// The screen as the program means it, 80x25 cells of code page 437 with a cursor and a
// current attribute, and beside it what the terminal shows: only cells that change,
// needed moves and needed colour changes are sent, and the terminal can be painted
// again from the model after it was disturbed.
#pragma once

#include "console/output.hpp"
#include "console/terminal.hpp"

#include <string_view>

inline constexpr int screenColumns = 80;
inline constexpr int screenRows = 25;

// PC text attribute: bits 0-3 foreground, 4-6 background, 7 blink.
inline constexpr unsigned char normalAttribute = 0x07;

struct ScreenCell {
    unsigned char character = ' '; // code page 437
    unsigned char attribute = normalAttribute;
    bool known = false; // the program put it there, by writing or clearing
    bool shown = false; // and the terminal shows it
};

// Where the next byte lands on the terminal, as a VT terminal moves it.
struct ScreenCursor {
    int column = 1;
    int row = 1;
    bool known = false;
    bool wrapPending = false; // written in the last column; the next character wraps
};

struct ScreenModel {
    ScreenCell cells[screenRows][screenColumns];
    unsigned char attribute = normalAttribute; // the console's current attribute
    ScreenCursor cursor;                       // where console output goes next
    CursorShape shape = CursorShape::unknown;
    bool ownsScreen = false; // it cleared the screen, so the model holds all of it
    unsigned char clearedAttribute = normalAttribute;
    bool drawn = false;      // the terminal shows the model: it is ours and large enough
    bool repaintDue = false; // the terminal may show anything: paint it all again
    // The terminal the model follows: its size when it was last large enough to draw
    // on, so that a terminal too small for a while changes nothing of the model.
    int columns = screenColumns;
    int rows = screenRows;
    // What the terminal shows, as far as the model knows.
    ScreenCursor sent;
    bool sentStyleKnown = false;
    unsigned sentStyle = normalAttribute;
    CursorShape sentShape = CursorShape::normal; // as a terminal is found
};

// What the model draws on: the output, on the terminal as it is now.
struct Surface {
    Output& output;
    const Terminal& terminal;
};

// Blank in the current attribute, the cursor home; sent while drawn.
void clearModel(ScreenModel& screen, const Surface& surface);
void placeCursor(ScreenModel& screen, int column, int row);
// Text at the cursor in attribute: code page 437, or plain text in the usual set.
void putText(ScreenModel& screen, const Surface& surface, std::string_view text,
             unsigned char attribute, bool cp437);
void putShape(ScreenModel& screen, const Surface& surface, CursorShape shape);
// Follows the terminal: after a disturbance nothing it shows is assumed, and the
// screen is painted again once it is drawn: on a terminal that is ours and large enough.
void followSurface(ScreenModel& screen, const Surface& surface, bool disturbed, bool large);
// The terminal shows only notice, on its first row, until the screen is painted again;
// the model goes on.
void coverScreen(ScreenModel& screen, const Surface& surface, std::string_view notice);
// Everything in place for others to write after it: normal colours, the usual
// character set, the terminal's cursor where the model's is.
void settleScreen(ScreenModel& screen, const Surface& surface);
