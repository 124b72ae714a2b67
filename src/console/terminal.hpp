// The terminal behind the console, one primitive at a time. The console decides
// what to send; each system says how (terminal_posix.cpp: VT sequences on a file
// descriptor). Only the console's own files use this.
#pragma once

#include "console/console.hpp"

#include <string_view>

// Finds out what fd is: a terminal or not, its size, character set and colours, and
// whether standard error is the same terminal.
void openTerminal(Console& console, int fd);
// The locale's character set is UTF-8.
bool readLocaleIsUtf8();
// The terminal's size now, into terminalColumns and terminalRows.
void readTerminalSize(Console& console);
// Ours to draw on: our process group is the terminal's foreground group.
bool terminalIsOurs(const Console& console);

// What one code-page-437 character needs on this terminal.
struct Glyph {
    std::string_view bytes;
    bool lineDrawing = false; // in the terminal's line-drawing set
    bool inverse = false;     // a blank in inverse video
};
Glyph glyphFor(const Console& console, unsigned char cp437);

// A style is an attribute, with inverseStyle for inverse video.
inline constexpr unsigned inverseStyle = 0x100;

void sendClear(Console& console); // blank in the style sent last, the cursor home
void sendMove(Console& console, int column, int row);
void sendStyle(Console& console, unsigned style);
void sendGlyph(Console& console, const Glyph& glyph);
void sendText(Console& console, std::string_view bytes); // in the usual character set
void sendCursorShape(Console& console, CursorShape shape);
void sendBell(Console& console);
// Back to the usual character set, where the line-drawing set was in use.
void endLineDrawing(Console& console);
// Everything sent so far reaches the terminal.
void writeOut(Console& console);
// One line straight to standard error.
void writeErrorLine(std::string_view line);
