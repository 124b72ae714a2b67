// The VT terminal's bytes for each primitive of the screen: cursor moves, SGR styles,
// UTF-8 or the line-drawing set, gathered in the output's buffer.
#include "console/vt.hpp"

namespace {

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

void vtClear(Output& output) {
    vtEndLineDrawing(output);
    gather(output, "\x1b[H\x1b[2J");
}

void vtMove(Output& output, int column, int row) {
    char sequence[24] = "\x1b[";
    char* out = putNumber(sequence + 2, row);
    *out++ = ';';
    out = putNumber(out, column);
    *out++ = 'H';
    gather(output, sequence, static_cast<std::size_t>(out - sequence));
}

void vtStyle(Output& output, unsigned style) {
    // PC colour numbers in the order of the ANSI ones.
    static constexpr int ansiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    char sequence[32] = "\x1b[0";
    char* out = sequence + 3;
    int foreground = static_cast<int>(style & 0x0F);
    int background = static_cast<int>((style >> 4) & 0x07);
    if (foreground != 7) {
        *out++ = ';';
        out = putNumber(out, foreground < 8 ? 30 + ansiOrder[foreground]
                                            : 90 + ansiOrder[foreground - 8]);
    }
    if (background != 0) {
        *out++ = ';';
        out = putNumber(out, 40 + ansiOrder[background]);
    }
    if ((style & 0x80) != 0) {
        *out++ = ';';
        *out++ = '5';
    }
    if ((style & inverseStyle) != 0) {
        *out++ = ';';
        *out++ = '7';
    }
    *out++ = 'm';
    gather(output, sequence, static_cast<std::size_t>(out - sequence));
    output.style = style;
}

void vtGlyph(Output& output, const Glyph& glyph) {
    if (glyph.lineDrawing && !output.lineDrawing) {
        gather(output, "\x1b(0");
        output.lineDrawing = true;
    }
    // The VT100 changes only the bytes from 0x5F up, but urxvt and st draw letters and
    // digits from the set as well: only a blank stays in it.
    if (!glyph.lineDrawing && output.lineDrawing && glyph.bytes != " ") vtEndLineDrawing(output);
    gather(output, glyph.bytes);
}

void vtText(Output& output, std::string_view bytes) {
    vtEndLineDrawing(output);
    gather(output, bytes);
}

void vtCursorShape(Output& output, CursorShape shape) {
    gather(output, shape == CursorShape::hidden ? "\x1b[?25l" : "\x1b[?25h");
}

void vtBell(Output& output) {
    gather(output, "\a");
}

void vtEndLineDrawing(Output& output) {
    if (!output.lineDrawing) return;
    gather(output, "\x1b(B");
    output.lineDrawing = false;
}

void vtForget(Output& output) {
    // Whatever set the terminal was left in, the next text asks for the usual one.
    output.lineDrawing = true;
}

void vtDone(Output&) {}
