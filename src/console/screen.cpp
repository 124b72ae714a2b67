// The screen model and its diff against what the terminal shows: what the program put
// in each cell, and whether the terminal shows it. Only changed cells, needed moves
// and needed colour changes are sent, and the whole screen is painted again from the
// model when the terminal comes back or was disturbed.
#include "console/screen.hpp"

#include "console/screen_motion.hpp"

namespace {

void syncStyle(ScreenModel& screen, const Surface& surface, unsigned char attribute, bool inverse) {
    // Without colour every attribute becomes the normal one, so going from 0x1F to 0x07 sends
    // nothing and only inverse still changes the style.
    unsigned style = surface.terminal.colour ? attribute : normalAttribute;
    if (inverse) style |= inverseStyle;
    if (screen.sentStyleKnown && screen.sentStyle == style) return;
    surface.output.operations->style(surface.output, style);
    screen.sentStyle = style;
    screen.sentStyleKnown = true;
}

void syncCursor(ScreenModel& screen, const Surface& surface) {
    ScreenCursor& at = screen.cursor;
    // A cursor off the terminal is left unsent, since no move could reach it. A pending wrap
    // counts as part of the place, so two cursors in the last column may still differ.
    if (!at.known || samePlace(at, screen.sent) || !onTerminal(screen, at)) return;
    surface.output.operations->move(surface.output, at.column, at.row);
    // A move ends a pending wrap on a VT terminal, so the model's cursor must drop it before it is
    // copied to sent.
    at.wrapPending = false;
    screen.sent = at;
}

bool recordedOnly(const ScreenModel& screen) {
    // An unknown cursor does not count as recorded only: while drawn, the bytes still go out,
    // wherever the terminal's cursor is.
    return !screen.drawn || (screen.cursor.known && !onTerminal(screen, screen.cursor));
}

// One character cell at the cursor; skipped when the terminal already shows it.
void putCell(ScreenModel& screen, const Surface& surface, unsigned char character,
             unsigned char attribute, const Glyph& glyph) {
    const Terminal& terminal = surface.terminal;
    if (recordedOnly(screen)) {
        recordCell(screen, terminal, character, attribute);
        return;
    }
    ScreenCursor& at = screen.cursor;
    if (at.known && !at.wrapPending && at.column < screen.columns) {
        const ScreenCell* cell = modelCell(screen, at);
        if (cell != nullptr && cell->shown && cell->character == character &&
            cell->attribute == attribute) {
            ++at.column;
            return;
        }
    }
    syncCursor(screen, surface);
    syncStyle(screen, surface, attribute, glyph.inverse);
    surface.output.operations->glyph(surface.output, glyph);
    if (!at.known) {
        loseEverything(screen);
        return;
    }
    if (at.wrapPending) {
        at.column = 1;
        lineFeed(screen, terminal, at, true);
    }
    if (ScreenCell* cell = modelCell(screen, at)) *cell = {character, attribute, true, true};
    advance(screen, at);
    screen.sent = at;
}

void putControl(ScreenModel& screen, const Surface& surface, char control) {
    ScreenCursor& at = screen.cursor;
    if (recordedOnly(screen)) {
        // Passing false matters when the cursor is right of a narrow drawn terminal: a line feed
        // in its last row scrolls the model alone, and scrollUp then asks for a repaint.
        if (at.known) moveForControl(screen, surface.terminal, control, false);
        return;
    }
    syncCursor(screen, surface);
    // A terminal may fill the row uncovered by scrolling with the current background, while
    // scrollUp records normal blanks, so the style is made normal before the line feed goes out.
    syncStyle(screen, surface, normalAttribute, false);
    surface.output.operations->text(surface.output, {&control, 1});
    if (!at.known) {
        loseEverything(screen);
        return;
    }
    moveForControl(screen, surface.terminal, control, true);
    screen.sent = at;
}

bool isPlain(unsigned char byte) {
    return byte >= 0x20 && byte < 0x7F;
}

// Text the model cannot follow goes out as it is; afterwards nothing is assumed.
void putOpaque(ScreenModel& screen, const Surface& surface, std::string_view text,
               unsigned char attribute, bool cp437) {
    // While the screen is not drawn nothing is sent from here, but the model is forgotten all the
    // same.
    if (screen.drawn) {
        syncCursor(screen, surface);
        syncStyle(screen, surface, attribute, false);
        Output& output = surface.output;
        if (cp437) {
            for (char c : text)
                output.operations->glyph(
                    output, glyphFor(surface.terminal.charset, static_cast<unsigned char>(c)));
        } else {
            output.operations->text(output, text);
        }
    }
    loseEverything(screen);
}

// Clears the terminal and sends every cell of the model that is not blank.
void paintCells(ScreenModel& screen, const Surface& surface) {
    const Terminal& terminal = surface.terminal;
    Output& output = surface.output;
    // Erasing uses the background in force, so the style has to be set before the clear.
    syncStyle(screen, surface, screen.clearedAttribute, false);
    output.operations->forget(output);
    output.operations->clear(output);
    screen.sent = {1, 1, true, false};
    // The background is kept and the foreground made normal: a screen cleared in 0x1E has blanks
    // of 0x17.
    const unsigned char blank = blankAttribute(screen.clearedAttribute);
    // Only the part common to the terminal and the 80x25 model is painted; cells beyond a smaller
    // terminal keep their content, unshown.
    int rows = screen.rows < screenRows ? screen.rows : screenRows;
    int columns = screen.columns < screenColumns ? screen.columns : screenColumns;
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            ScreenCell& cell = screen.cells[row - 1][column - 1];
            // A cell the program never wrote looks like a cleared one from now on, which is what
            // the terminal shows there.
            if (!cell.known) cell = {' ', blank, true, false};
            cell.shown = true;
            if (cell.character == ' ' && cell.attribute == blank) continue;
            ScreenCursor at{column, row, true, false};
            // Neighbouring cells need no move, since advance keeps sent just behind the last
            // glyph; a move is sent after a run of blanks and at a new row.
            if (!samePlace(at, screen.sent)) output.operations->move(output, column, row);
            Glyph glyph = glyphFor(terminal.charset, cell.character);
            syncStyle(screen, surface, cell.attribute, glyph.inverse);
            output.operations->glyph(output, glyph);
            advance(screen, at);
            screen.sent = at;
        }
    }
}

// The whole screen again from the model: cleared, every cell that is not blank, the
// cursor's place; and the cursor's shape, which a shell may have changed meanwhile.
void repaint(ScreenModel& screen, const Surface& surface) {
    Output& output = surface.output;
    screen.repaintDue = false;
    // With the sent style and cursor forgotten, the sync calls below cannot skip anything as
    // already in place.
    loseTerminal(screen);
    // If the program has not cleared the screen, the model does not hold all that was on it, so
    // clearing would erase text that could not be painted again.
    if (screen.ownsScreen) paintCells(screen, surface);
    if (screen.shape != CursorShape::unknown) {
        output.operations->cursorShape(output, screen.shape);
        screen.sentShape = screen.shape;
    }
    if (!screen.ownsScreen) return;
    syncStyle(screen, surface, normalAttribute, false);
    syncCursor(screen, surface);
}

} // namespace

void clearModel(ScreenModel& screen, const Surface& surface) {
    const unsigned char blank = blankAttribute(screen.attribute);
    for (auto& row : screen.cells)
        for (auto& cell : row)
            cell = {' ', blank, true, screen.drawn};
    screen.ownsScreen = true;
    screen.clearedAttribute = screen.attribute;
    screen.cursor = {1, 1, true, false};
    // An undrawn clear stays in the model, with clearedAttribute kept for it; followSurface has it
    // painted once the terminal can be drawn on.
    if (!screen.drawn) return;
    syncStyle(screen, surface, screen.attribute, false);
    surface.output.operations->clear(surface.output);
    screen.sent = screen.cursor;
}

void placeCursor(ScreenModel& screen, int column, int row) {
    // A place off the 80x25 screen is ignored and the cursor stays where it was. A valid one sends
    // nothing yet: the next output or settleScreen moves the terminal.
    if (column < 1 || column > screenColumns || row < 1 || row > screenRows) return;
    screen.cursor = {column, row, true, false};
}

void putText(ScreenModel& screen, const Surface& surface, std::string_view text,
             unsigned char attribute, bool cp437) {
    // Before the screen is cleared or the cursor placed, text lands where the shell left it.
    if (!screen.cursor.known) {
        putOpaque(screen, surface, text, attribute, cp437);
        return;
    }
    // The whole text is checked before any of it is sent, because putOpaque sends it from the
    // start: finding the tab in "ab\tc" halfway through would print "ab" twice.
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (!isPlain(byte) && c != '\n' && c != '\r' && !(cp437 && byte >= 0x80)) {
            putOpaque(screen, surface, text, attribute, cp437);
            return;
        }
    }
    for (const char& c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\n' || c == '\r')
            putControl(screen, surface, c);
        else
            putCell(screen, surface, byte, attribute,
                    cp437 ? glyphFor(surface.terminal.charset, byte) : Glyph{{&c, 1}});
    }
}

void putShape(ScreenModel& screen, const Surface& surface, CursorShape shape) {
    // Kept even when it cannot be sent now, so that repaint can set it later.
    screen.shape = shape;
    // Hidden only with the screen drawn, but shown again also on a terminal that has
    // become too small since.
    if (!surface.terminal.ours || screen.sentShape == shape) return;
    if (shape == CursorShape::hidden && !screen.drawn) return;
    surface.output.operations->cursorShape(surface.output, shape);
    screen.sentShape = shape;
}

void followSurface(ScreenModel& screen, const Surface& surface, bool disturbed, bool large) {
    if (large) {
        screen.columns = surface.terminal.columns;
        screen.rows = surface.terminal.rows;
    }
    bool drawable = large && surface.terminal.ours;
    // The repaint stays due over later calls until the terminal is drawable, so a disturbance in
    // the background is not lost.
    if (disturbed) {
        loseTerminal(screen);
        screen.repaintDue = true;
    }
    // Whatever was recorded while undrawn is marked as not shown, so a terminal that becomes
    // drawable needs the full repaint.
    if (drawable && !screen.drawn) screen.repaintDue = true;
    screen.drawn = drawable;
    if (drawable && screen.repaintDue) repaint(screen, surface);
}

void coverScreen(ScreenModel& screen, const Surface& surface, std::string_view notice) {
    Output& output = surface.output;
    loseTerminal(screen);
    syncStyle(screen, surface, normalAttribute, false);
    output.operations->forget(output);
    output.operations->clear(output);
    auto width = static_cast<std::size_t>(surface.terminal.columns);
    // Cut by hand: substr's range check would need the C++ runtime.
    output.operations->text(output, {notice.data(), notice.size() < width ? notice.size() : width});
    output.operations->text(output, "\r\n");
}

void settleScreen(ScreenModel& screen, const Surface& surface) {
    if (!screen.drawn) return;
    // An unknown style is left alone here; only one known to differ from normal is reset.
    if (screen.sentStyleKnown && screen.sentStyle != normalAttribute)
        syncStyle(screen, surface, normalAttribute, false);
    surface.output.operations->endLineDrawing(surface.output);
    syncCursor(screen, surface);
}
