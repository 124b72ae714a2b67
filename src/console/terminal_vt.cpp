// The VT terminal's bytes for each primitive of the console: cursor moves, SGR styles,
// UTF-8 or the line-drawing set. POSIX terminals take them; so do the tests' recorded
// consoles on every system.
#include "console/vt.hpp"

#include "console/cp437.hpp"

#include <cstring>

namespace {

// Writes decimal digits at out and returns the end, so that calls can be chained within one
// sequence. The caller provides the room, and value must be zero or more.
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

} // namespace

// Fills the buffer and calls writeOut whenever no room is left, so count may exceed the buffer's
// size. Each writeOut must leave room behind, or the loop would not advance.
void vtAppend(Console& console, const char* bytes, std::size_t count) {
    while (count > 0) {
        if (console.used == sizeof console.buffer) writeOut(console);
        std::size_t room = sizeof console.buffer - console.used;
        std::size_t piece = count < room ? count : room;
        std::memcpy(console.buffer + console.used, bytes, piece);
        console.used += piece;
        bytes += piece;
        count -= piece;
    }
}

void vtAppend(Console& console, std::string_view text) {
    vtAppend(console, text.data(), text.size());
}

Glyph vtGlyph(const Console& console, unsigned char cp437) {
    if (console.charset == Charset::utf8) return {cp437ToUtf8(cp437)};
    SevenBitGlyph glyph = cp437ToSevenBit(cp437);
    return {glyph.byte, glyph.kind == SevenBitKind::lineDrawing, glyph.kind == SevenBitKind::block};
}

void vtClear(Console& console) {
    // Back to the usual set first, so the cleared screen doesn't start with letters shown as line
    // pieces.
    vtEndLineDrawing(console);
    vtAppend(console, "\x1b[H\x1b[2J");
}

// The row goes before the column, the reverse of the parameters: column 5, row 12 becomes
// "\x1b[12;5H".
void vtMove(Console& console, int column, int row) {
    char sequence[24] = "\x1b[";
    char* out = putNumber(sequence + 2, row);
    *out++ = ';';
    out = putNumber(out, column);
    *out++ = 'H';
    vtAppend(console, sequence, static_cast<std::size_t>(out - sequence));
}

void vtStyle(Console& console, unsigned style) {
    // PC colour numbers in the order of the ANSI ones.
    static constexpr int ansiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    char sequence[32] = "\x1b[0";
    char* out = sequence + 3;
    int foreground = static_cast<int>(style & 0x0F);
    int background = static_cast<int>((style >> 4) & 0x07);
    // Colours 8 to 15 use the bright codes from 90: 12 becomes 90 + ansiOrder[4] = 91. Colour 7
    // adds nothing, since the reset at the start already gives the default foreground.
    if (foreground != 7) {
        *out++ = ';';
        out = putNumber(out, foreground < 8 ? 30 + ansiOrder[foreground]
                                            : 90 + ansiOrder[foreground - 8]);
    }
    if (background != 0) {
        *out++ = ';';
        out = putNumber(out, 40 + ansiOrder[background]);
    }
    // Bit 0x80 asks for blinking and is no part of the background, which has only three bits.
    if ((style & 0x80) != 0) {
        *out++ = ';';
        *out++ = '5';
    }
    if ((style & inverseStyle) != 0) {
        *out++ = ';';
        *out++ = '7';
    }
    *out++ = 'm';
    vtAppend(console, sequence, static_cast<std::size_t>(out - sequence));
}

void vtGlyphOut(Console& console, const Glyph& glyph) {
    if (glyph.lineDrawing && !console.sentGraphics) {
        vtAppend(console, "\x1b(0");
        console.sentGraphics = true;
    }
    // The line-drawing set changes only the bytes from 0x5F up.
    if (!glyph.lineDrawing && console.sentGraphics &&
        (glyph.bytes.size() != 1 || glyph.bytes[0] >= 0x5F))
        vtEndLineDrawing(console);
    vtAppend(console, glyph.bytes);
}

void vtText(Console& console, std::string_view bytes) {
    // The bytes aren't examined as a glyph's are, so the line-drawing set is always ended before
    // them.
    vtEndLineDrawing(console);
    vtAppend(console, bytes);
}

void vtCursorShape(Console& console, CursorShape shape) {
    vtAppend(console, shape == CursorShape::hidden ? "\x1b[?25l" : "\x1b[?25h");
}

void vtBell(Console& console) {
    vtAppend(console, "\a");
}

void vtEndLineDrawing(Console& console) {
    // sentGraphics follows what has been put in the buffer, so calling this again adds no bytes.
    if (!console.sentGraphics) return;
    vtAppend(console, "\x1b(B");
    console.sentGraphics = false;
}

// False means there is no sink and the buffer is untouched, so the bytes still need writing. True
// means the sink has had them all, also when there were none.
bool vtDeliverToSink(Console& console) {
    if (console.sink == nullptr) return false;
    if (console.used > 0) {
        console.bytesSent += console.used;
        console.sink(console.sinkContext, console.buffer, console.used);
        console.used = 0;
    }
    return true;
}
