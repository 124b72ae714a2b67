// A terminal of the tests' own: plays the bytes a console sends onto a grid of
// cells, as a VT terminal would, so tests compare whole rows of characters and colours.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct ScreenGrid {
    struct Cell {
        std::string glyph = " "; // UTF-8; the line-drawing set's as its box characters
        int colour = 0;          // SGR foreground code, 0 for the default
        bool inverse = false;
    };

    int columns;
    int rows;
    bool newlineReturns = true;
    std::vector<Cell> cells;
    int column = 1;
    int row = 1;
    bool wrapPending = false;
    int colour = 0;
    bool inverse = false;
    bool lineDrawing = false; // ESC ( 0 is in force
    bool cursorVisible = true;
    int bells = 0;
    // Letters, digits and signs from 0x21 to 0x5E sent while the line-drawing set is
    // chosen: the VT100 draws them as they are, urxvt and st from the set. The first's
    // place among the bytes received, and how many.
    std::size_t firstLetterInLineDrawing = 0;
    int lettersInLineDrawing = 0;
    std::size_t bytesReceived = 0;
    std::string pending; // an escape sequence or UTF-8 character not yet complete

    explicit ScreenGrid(int columnCount = 80, int rowCount = 25);

    // The sink a recorded console writes to.
    static void receive(void* grid, const char* bytes, std::size_t count);
    void play(const std::string& bytes);

    std::string text(int rowNumber) const; // the row's characters, trailing blanks cut
    // One letter per cell: '.' default, 'Y' yellow, '?' other; lower case in inverse video.
    std::string colours(int rowNumber) const;
    Cell& at(int columnNumber, int rowNumber) {
        return cells[static_cast<std::size_t>((rowNumber - 1) * columns + columnNumber - 1)];
    }
    const Cell& at(int columnNumber, int rowNumber) const {
        return cells[static_cast<std::size_t>((rowNumber - 1) * columns + columnNumber - 1)];
    }

  private:
    void put(const std::string& glyph);
    void lineFeed();
    void control(const std::string& sequence);
};
