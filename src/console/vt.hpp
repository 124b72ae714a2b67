// The VT terminal's bytes for the console's primitives, for the systems whose
// terminals speak VT and for the tests' recorded consoles. Only the console's own
// files use this.
#pragma once

#include "console/terminal.hpp"

#include <cstddef>
#include <string_view>

// Into the console's buffer, written out when it is full.
void vtAppend(Console& console, const char* bytes, std::size_t count);
void vtAppend(Console& console, std::string_view text);

Glyph vtGlyph(const Console& console, unsigned char cp437);
void vtClear(Console& console);
void vtMove(Console& console, int column, int row);
void vtStyle(Console& console, unsigned style);
void vtGlyphOut(Console& console, const Glyph& glyph);
void vtText(Console& console, std::string_view bytes);
void vtCursorShape(Console& console, CursorShape shape);
void vtBell(Console& console);
void vtEndLineDrawing(Console& console);
// A recorded console's buffer goes to its sink; false for one that has no sink.
bool vtDeliverToSink(Console& console);
