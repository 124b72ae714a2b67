// The tests' terminal: enough of a VT terminal for what the console sends.
#include "screen_grid.hpp"

#include <cstdlib>

// Turns a stream of terminal bytes into a grid of cells that tests can read back row by row. Each
// byte either completes a character, which is written at the cursor in the current colours, or
// belongs to a control or escape sequence that changes the cursor, the colours or the cells.
// Unfinished sequences and characters are kept between calls, so the stream may be cut anywhere.
// Columns and rows count from 1, and the cursor must stay inside the grid because cell access
// checks no bounds.
ScreenGrid::ScreenGrid(int columnCount, int rowCount)
    : columns(columnCount), rows(rowCount),
      cells(static_cast<std::size_t>(columnCount * rowCount)) {}

void ScreenGrid::receive(void* grid, const char* bytes, std::size_t count) {
    static_cast<ScreenGrid*>(grid)->play(std::string(bytes, count));
}

void ScreenGrid::lineFeed() {
    wrapPending = false;
    if (newlineReturns) column = 1;
    if (row < rows) {
        ++row;
        return;
    }
    // On the bottom row the grid scrolls: the first columns cells are the top row, and resize adds
    // a blank row at the end while the cursor's row stays.
    cells.erase(cells.begin(), cells.begin() + columns);
    cells.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
}

void ScreenGrid::put(const std::string& glyph) {
    // A glyph in the last column leaves the cursor there, and only the next glyph wraps. A full
    // row followed by "\r\n" thus moves down one row, not two, and filling the bottom right cell
    // does not scroll.
    if (wrapPending) {
        column = 1;
        lineFeed();
    }
    at(column, row) = {glyph, colour, inverse};
    if (column < columns)
        ++column;
    else
        wrapPending = true;
}

void ScreenGrid::control(const std::string& sequence) {
    // sequence holds what follows ESC [
    char final = sequence.back();
    std::string body = sequence.substr(0, sequence.size() - 1);
    if (body == "?25") {
        cursorVisible = final == 'h';
        return;
    }
    std::vector<int> numbers;
    std::size_t from = 0;
    // An empty field counts as 0, and an empty body still gives one 0, so numbers[0] exists below
    // and a bare ESC [ m resets. "21;1" gives 21 and 1.
    while (from <= body.size()) {
        std::size_t to = body.find(';', from);
        if (to == std::string::npos) to = body.size();
        numbers.push_back(to > from ? std::atoi(body.substr(from, to - from).c_str()) : 0);
        from = to + 1;
    }
    if (final == 'H') {
        // A missing or zero position means 1, and one beyond the grid is held at its edge.
        int r = numbers.size() > 0 && numbers[0] > 0 ? numbers[0] : 1;
        int c = numbers.size() > 1 && numbers[1] > 0 ? numbers[1] : 1;
        row = r > rows ? rows : r;
        column = c > columns ? columns : c;
        wrapPending = false;
    } else if (final == 'J' && numbers[0] == 2) {
        for (auto& cell : cells)
            cell = {" ", 0};
    } else if (final == 'm') {
        for (int number : numbers) {
            if (number == 0) inverse = false;
            if (number == 0 || number == 39)
                colour = 0;
            else if ((number >= 30 && number <= 37) || (number >= 90 && number <= 97))
                colour = number;
            else if (number == 7)
                inverse = true;
            else if (number == 27)
                inverse = false;
        }
    }
}

namespace {

// The VT100 line-drawing set from 0x5F to 0x7E, as the box characters it draws.
const char* const lineDrawingGlyphs[32] = {
    " ", "◆", "▒", "␉", "␌", "␍", "␊", "°", "±", "␤", "␋", "┘", "┐", "┌", "└", "┼",
    "⎺", "⎻", "─", "⎼", "⎽", "├", "┤", "┴", "┬", "│", "≤", "≥", "π", "≠", "£", "·",
};

} // namespace

void ScreenGrid::play(const std::string& bytes) {
    for (char c : bytes) {
        ++bytesReceived;
        auto byte = static_cast<unsigned char>(c);
        if (!pending.empty()) {
            pending += c;
            if (pending[0] == '\x1b' && pending.size() == 2 && c == '(') continue;
            if (pending[0] == '\x1b' && pending[1] == '(') {
                lineDrawing = c == '0'; // the character set for G0, in the third byte
                pending.clear();
            } else if (pending[0] == '\x1b') {
                // The '[' in second place lies in the range of final bytes itself, so a sequence
                // can end at the third byte at the earliest.
                if (pending.size() >= 3 && byte >= 0x40 && byte <= 0x7E) {
                    control(pending.substr(2));
                    pending.clear();
                }
            } else {
                auto lead = static_cast<unsigned char>(pending[0]);
                // The lead byte tells the length of a UTF-8 character: "─" starts with 0xE2 and is
                // put after three bytes, in one cell.
                std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
                if (pending.size() == length) {
                    put(pending);
                    pending.clear();
                }
            }
            continue;
        }
        // A byte from 0x80 to 0xBF with no lead before it matches no branch and draws nothing.
        if (byte == 0x1b || byte >= 0xC0) {
            pending = std::string(1, c);
        } else if (byte == '\n') {
            lineFeed();
        } else if (byte == '\r') {
            column = 1;
            wrapPending = false;
        } else if (byte == '\a') {
            ++bells;
        } else if (lineDrawing && byte >= 0x5F && byte < 0x7F) {
            // For example 'q', 0x71, picks entry 18, "─".
            put(lineDrawingGlyphs[byte - 0x5F]);
        } else if (byte >= 0x20 && byte < 0x7F) {
            // bytesReceived already counts this byte, so one less is its place from 0.
            if (lineDrawing && byte != ' ' && lettersInLineDrawing++ == 0)
                firstLetterInLineDrawing = bytesReceived - 1;
            put(std::string(1, c));
        }
    }
}

std::string ScreenGrid::text(int rowNumber) const {
    std::string line;
    std::string blanks;
    for (int c = 1; c <= columns; ++c) {
        const std::string& glyph = at(c, rowNumber).glyph;
        // Blanks are held back until another glyph follows, so inner ones stay and trailing ones
        // drop out.
        if (glyph == " ") {
            blanks += ' ';
        } else {
            line += blanks + glyph;
            blanks.clear();
        }
    }
    return line;
}

std::string ScreenGrid::colours(int rowNumber) const {
    std::string line;
    for (int c = 1; c <= columns; ++c) {
        const Cell& cell = at(c, rowNumber);
        char letter = cell.colour == 0 ? '.' : cell.colour == 93 ? 'Y' : '?';
        // Adding 32 turns 'Y' into 'y' and '?' into '_'; a cell in the default colour stays '.'
        // even in inverse video.
        line += cell.inverse && letter != '.' ? static_cast<char>(letter + 32) : letter;
    }
    return line;
}
