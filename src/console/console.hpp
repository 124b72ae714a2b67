// The text console, carried onto the terminal on standard output. Console operations
// and standard-output text go out in order through one output, so they share one
// screen and one cursor. The console keeps a model of the 80x25 screen: only cells
// that change are sent, and after a resize or a stop the terminal is painted again
// from the model.
#pragma once

#include "base/result.hpp"
#include "console/output.hpp"
#include "console/screen.hpp"
#include "console/terminal.hpp"

#include <cstddef>
#include <string_view>

inline constexpr unsigned char colourYellow = 14;

struct Console {
    Terminal terminal; // what the console draws on
    Output output;     // where its bytes go
    ScreenModel screen;
    unsigned seenDisturbances = 0; // of the terminal, when it was last followed
    // The terminal was too small when the screen was first cleared: plain text for the
    // rest of the run, so that a terminal made larger later never shows half a screen.
    bool plainForGood = false;
    // The screen was drawn and the terminal has become too small for it: a notice says
    // so until it is large enough again, when the screen is painted whole.
    bool paused = false;
};

// Binds the console to a C library descriptor, 1 for standard output: finds out
// whether it is a terminal and how it behaves.
void openConsole(Console& console, int descriptor);
// A console that plays to receive as a terminal of that size and kind would, for tests.
void openRecordedConsole(Console& console, int columns, int rows,
                         void (*receive)(void*, const char*, std::size_t), void* context,
                         Charset charset = Charset::utf8, bool colour = true);
// Sends everything held back and gives the terminal back as it was found. Fails with
// the system's reason when a write failed since the console opened: the messages that
// went there are lost.
Result closeConsole(Console& console);

inline bool hasScreen(const Console& console) {
    return console.terminal.hasScreen;
}

void clearScreen(Console& console);
void moveCursor(Console& console, int column, int row);
void setTextColor(Console& console, unsigned char colour);
// Screen-only text in the current attribute; bytes are code page 437.
void writeText(Console& console, std::string_view cp437Text);
void setCursorShape(Console& console, CursorShape shape);

// Standard-output text: on a screen it lands at the cursor in the normal colours;
// otherwise it goes to the file or pipe unchanged.
void printText(Console& console, std::string_view text);
// The directives of the program's own texts: %s, %u, %lu, %llu and %%. Each piece goes
// out as it comes, so that no line is ever cut, however long its names.
void printFormat(Console& console, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Standard-output text that belongs to the screen, such as a line inside the box:
// kept in the model always, sent only while the screen is drawn.
void printScreenText(Console& console, std::string_view text);
// A line meant for standard error, through the console when that is the same terminal,
// so that the screen stays whole. False when it is not: what was held back has been
// sent, and the line is for the reporter to write there after it.
bool printErrorLine(Console& console, std::string_view line);
// Sends a bell to the terminal, if there is one.
void ringBell(Console& console);

// Notices a stop and continue, a resize, or a move to the background or back, and
// paints the screen again when it is ours once more.
void refreshConsole(Console& console);
// Sends everything held back, with the terminal's colour back to normal.
void flushConsole(Console& console);
