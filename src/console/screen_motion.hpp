// How a VT terminal moves its cursor and scrolls, as the screen model follows it, and
// what the model may still assume of the terminal. Only the screen's own files use this.
#pragma once

#include "console/screen.hpp"

// The model's cell under the cursor, or null off the 80x25 screen.
ScreenCell* modelCell(ScreenModel& screen, const ScreenCursor& at);
// The cursor is on the terminal the model follows.
bool onTerminal(const ScreenModel& screen, const ScreenCursor& at);
// Erasing takes the background only; the foreground of a blank is the normal one.
unsigned char blankAttribute(unsigned char attribute);
// The terminal may show anything now; the model still knows what belongs there.
void loseTerminal(ScreenModel& screen);
// Text the model cannot follow went out: neither the cursor nor any cell is known.
void loseEverything(ScreenModel& screen);
bool samePlace(const ScreenCursor& a, const ScreenCursor& b);
// A line feed as the terminal does it; onTheTerminal when the terminal shows it too.
void lineFeed(ScreenModel& screen, const Terminal& terminal, ScreenCursor& at, bool onTheTerminal);
// The cursor after a character: it waits at the last column, as a VT terminal's does.
void advance(const ScreenModel& screen, ScreenCursor& at);
// The cursor after a line feed or a carriage return.
void moveForControl(ScreenModel& screen, const Terminal& terminal, char control,
                    bool onTheTerminal);
// A cell that goes into the model only: the terminal is not drawn, or cannot show it.
void recordCell(ScreenModel& screen, const Terminal& terminal, unsigned char character,
                unsigned char attribute);
