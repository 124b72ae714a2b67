// The VT terminal's bytes for each primitive of the screen: cursor moves, SGR styles,
// UTF-8 or the line-drawing set. POSIX terminals take them, and so do the tests'
// recorded outputs on every system. Only the outputs' own files use this.
#pragma once

#include "console/output.hpp"

#include <string_view>

void vtClear(Output& output);
void vtMove(Output& output, int column, int row);
void vtStyle(Output& output, unsigned style);
void vtGlyph(Output& output, const Glyph& glyph);
void vtText(Output& output, std::string_view bytes);
void vtCursorShape(Output& output, CursorShape shape);
void vtBell(Output& output);
void vtEndLineDrawing(Output& output);
void vtForget(Output& output);
// Nothing to hand over: a VT terminal has no other user within the process.
void vtDone(Output& output);

// The VT operations, with where their bytes are written.
constexpr OutputOperations vtOperations(void (*write)(Output&, const char*, std::size_t)) {
    return {.clear = vtClear,
            .move = vtMove,
            .style = vtStyle,
            .glyph = vtGlyph,
            .text = vtText,
            .cursorShape = vtCursorShape,
            .bell = vtBell,
            .endLineDrawing = vtEndLineDrawing,
            .forget = vtForget,
            .write = write,
            .done = vtDone};
}
