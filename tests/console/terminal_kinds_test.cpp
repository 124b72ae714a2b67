// The console on terminals of other kinds: painted again from its model after a
// disturbance, in 7 bits outside UTF-8, without colours under NO_COLOR, and not
// drawn at all on a terminal too small for the screen.
#include "console/console.hpp"
#include "console/cp437.hpp"
#include "support/screen_grid.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Draws one small progress screen on terminals of different kinds and compares what each shows.
// Output passes through record, which keeps the raw bytes and also plays them into a ScreenGrid,
// so a test can check both what was sent and what it looks like. drawSample paints the whole
// screen once, and drawUpdate paints just the parts that change and flushes. A test that needs a
// known end state therefore finishes both screens with the same number of bar cells.
struct RecordedScreen {
    ScreenGrid grid;
    std::unique_ptr<Console> console = std::make_unique<Console>();
    explicit RecordedScreen(int columns = 80, int rows = 25, Charset charset = Charset::utf8,
                            bool colour = true)
        : grid(columns, rows) {
        // By the time this body runs, bytes is already constructed, although it is declared
        // further down, so the console may send output while it is being opened. The address of
        // this object is the context, so it must not move afterwards.
        openRecordedConsole(*console, columns, rows, record, this, charset, colour);
    }
    std::string bytes;
    static void record(void* self, const char* data, std::size_t count) {
        auto* screen = static_cast<RecordedScreen*>(self);
        screen->bytes.append(data, count);
        screen->grid.play(std::string(data, count));
    }
};

// The bar and a time line, drawn again at every update.
void drawUpdate(Console& console, int barCells) {
    setTextColor(console, colourYellow);
    for (int column = 15; column < 15 + barCells; ++column) {
        moveCursor(console, column, 9);
        writeText(console, "\xDB");
    }
    // Text printed this way belongs to the screen and is absent from the output of a terminal that
    // is too small, unlike the title, which goes through printText.
    moveCursor(console, 15, 11);
    printScreenText(console, "Elapsed 0");
    moveCursor(console, 1, 21);
    flushConsole(console);
}

// A small progress screen: a framed box, a yellow bar, a time line, the cursor below.
void drawSample(Console& console, int barCells) {
    clearScreen(console);
    printText(console, "\nTitle\n");
    moveCursor(console, 14, 8);
    // The box covers columns 14 to 19, which leaves columns 15 to 18 for the bar: a fifth cell
    // would overwrite the right edge.
    writeText(console, "\xC9\xCD\xCD\xD1\xCD\xBB");
    moveCursor(console, 14, 9);
    writeText(console, "\xBA    \xBA");
    moveCursor(console, 14, 10);
    writeText(console, "\xC8\xCD\xCD\xCD\xCD\xBC");
    drawUpdate(console, barCells);
}

void expectSameGrid(const ScreenGrid& got, const ScreenGrid& expected) {
    // The number of rows comes from the expected grid, so both grids should have the same size.
    for (int row = 1; row <= expected.rows; ++row) {
        EXPECT_EQ(got.text(row), expected.text(row)) << "row " << row;
        EXPECT_EQ(got.colours(row), expected.colours(row)) << "row " << row;
    }
    EXPECT_EQ(got.row, expected.row);
    EXPECT_EQ(got.column, expected.column);
}

TEST(Repaint, RestoresTheScreenFromTheModelWhateverTheTerminalShowed) {
    RecordedScreen undisturbed;
    drawSample(*undisturbed.console, 4);
    RecordedScreen disturbed;
    // Starts with two cells and reaches four after the disturbance, so the final update has
    // something new to draw on the repainted screen.
    drawSample(*disturbed.console, 2);
    // What a shell or a resize left: text all over, the cursor anywhere, a colour set.
    disturbed.grid.play("\x1b[93m\x1b[5;3Hjunk everywhere\r\n$ fg\x1b[20;70H");
    // Raising this count is how the console learns that the terminal no longer shows what its
    // model says. The junk also left a colour set and the cursor at row 20, column 70, so the
    // repaint cannot rely on either.
    ++disturbed.console->terminal.disturbances;
    refreshConsole(*disturbed.console);
    // Cells written after the disturbance go where they belong, not at the cursor.
    drawUpdate(*disturbed.console, 4);
    expectSameGrid(disturbed.grid, undisturbed.grid);
}

TEST(Charsets, OutsideUtf8SendOnlySevenBitsWithTheLineDrawingSetAndInverseBlocks) {
    RecordedScreen seven(80, 25, Charset::sevenBit);
    drawSample(*seven.console, 3);
    // Escape sequences are checked along with the text, because the raw bytes are examined here
    // and not the grid.
    for (char c : seven.bytes)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80);
    EXPECT_EQ(seven.grid.text(8), std::string(13, ' ') + "┌──┬─┐");
    EXPECT_EQ(seven.grid.text(9), std::string(13, ' ') + "│    │");
    EXPECT_EQ(seven.grid.text(10), std::string(13, ' ') + "└────┘");
    // A small y stands for an inverse blank in yellow, where the UTF-8 tests see a solid block as
    // a capital Y.
    EXPECT_EQ(seven.grid.colours(9), std::string(14, '.') + "yyy" + std::string(63, '.'))
        << "the bar in yellow inverse blanks";
    EXPECT_EQ(seven.grid.text(11), std::string(14, ' ') + "Elapsed 0")
        << "text after the frame is in the usual set";
    EXPECT_FALSE(seven.grid.lineDrawing) << "left in the usual set";
}

TEST(Charsets, HaveALookForEveryUpperByte) {
    // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop would
    // not end.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        SevenBitGlyph glyph = cp437ToSevenBit(static_cast<unsigned char>(byte));
        // Asserted first, since the next two checks read the first byte. They hold it to the
        // printable range 0x20 to 0x7E.
        ASSERT_EQ(glyph.byte.size(), 1u) << byte;
        EXPECT_GE(static_cast<unsigned char>(glyph.byte[0]), 0x20) << byte;
        EXPECT_LT(static_cast<unsigned char>(glyph.byte[0]), 0x7F) << byte;
    }
    EXPECT_EQ(cp437ToSevenBit(0x82).byte, "e");
    EXPECT_EQ(cp437ToSevenBit(0xC9).kind, SevenBitKind::lineDrawing);
    EXPECT_EQ(cp437ToSevenBit(0xDB).kind, SevenBitKind::block);
}

TEST(Colours, AreNotSentUnderNoColorWhileTheBlocksStay) {
    RecordedScreen plain(80, 25, Charset::utf8, false);
    drawSample(*plain.console, 3);
    EXPECT_EQ(plain.bytes.find("\x1b[0;93m"), std::string::npos);
    EXPECT_EQ(plain.grid.text(9), std::string(13, ' ') + "║███ ║");
    EXPECT_EQ(plain.grid.colours(9), std::string(80, '.'));
}

TEST(Sizes, A80x24TerminalIsTrackedAndATooSmallOneGetsPlainTextOnly) {
    RecordedScreen short24(80, 24);
    drawSample(*short24.console, 3);
    // drawSample ends with an update of three bar cells, so the same update again has nothing left
    // to send.
    std::size_t once = short24.bytes.size();
    drawUpdate(*short24.console, 3);
    EXPECT_EQ(short24.bytes.size(), once) << "an update that changes nothing sends nothing";

    RecordedScreen small(60, 20);
    setCursorShape(*small.console, CursorShape::hidden);
    drawSample(*small.console, 3);
    printText(*small.console, "Number 3\n");
    setCursorShape(*small.console, CursorShape::normal);
    flushConsole(*small.console);
    // The frame, the bar, the time line and both cursor changes leave no trace here.
    EXPECT_EQ(small.bytes, "\nTitle\nNumber 3\n") << "no screen, the plain messages only";
}

} // namespace
