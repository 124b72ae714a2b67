// The console on a terminal: what reaches the screen, that only changes are sent,
// and that nothing but plain text goes where there is no screen.
#include "console/clock.hpp"
#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/keyboard.hpp"
#include "console/process.hpp"
#include "support/console_operations.hpp"
#include "support/death_tests.hpp"
#include "support/screen_grid.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>

namespace {

// Most tests here drive a Console whose bytes go to a ScreenGrid and then judge the grid's text,
// colours and cursor, so they check what a terminal would show and not which sequences were
// chosen. RecordedScreen ties the two together: operations go in at console, and a test flushes
// before it reads the grid. The console is given the grid's address, so the two must stay together
// and the struct must not be copied or moved. The other tests need no grid: they use a temporary
// file, a table of key bytes, a clock with a fake source, and child processes that exit.
struct RecordedScreen {
    ScreenGrid grid;
    std::unique_ptr<Console> console = std::make_unique<Console>();
    explicit RecordedScreen(int columns = 80, int rows = 25) : grid(columns, rows) {
        openRecordedConsole(*console, columns, rows, ScreenGrid::receive, &grid);
    }
    // The result is the running total since the grid was made, not the size of this flush, so the
    // cost of a step is the difference between two calls.
    std::size_t flushedBytes() {
        flushConsole(*console);
        return grid.bytesReceived;
    }
};

TEST(Cp437, MapsTheBoxAndBarAndLeavesAsciiAlone) {
    EXPECT_EQ(cp437ToUtf8(201), "╔");
    EXPECT_EQ(cp437ToUtf8(205), "═");
    EXPECT_EQ(cp437ToUtf8(209), "╤");
    EXPECT_EQ(cp437ToUtf8(187), "╗");
    EXPECT_EQ(cp437ToUtf8(186), "║");
    EXPECT_EQ(cp437ToUtf8(204), "╠");
    EXPECT_EQ(cp437ToUtf8(207), "╧");
    EXPECT_EQ(cp437ToUtf8(185), "╣");
    EXPECT_EQ(cp437ToUtf8(200), "╚");
    EXPECT_EQ(cp437ToUtf8(188), "╝");
    EXPECT_EQ(cp437ToUtf8(219), "█");
    EXPECT_EQ(cp437ToUtf8(128), "Ç");
    // Byte 255 is a no-break space in code page 437, so a plain space would be the wrong answer.
    EXPECT_EQ(cp437ToUtf8(255), "\u00A0");
    // The expected string is built with a length of one, so that byte 0 is compared as a byte and
    // not as an empty string.
    for (int byte = 0; byte < 128; ++byte)
        EXPECT_EQ(cp437ToUtf8(static_cast<unsigned char>(byte)),
                  std::string(1, static_cast<char>(byte)));
}

TEST(Console, WritesCellsWhereTheCursorIsAndOnlyTheBlocksInColour) {
    RecordedScreen screen;
    Console& console = *screen.console;
    clearScreen(console);
    // The leading line break leaves row 1 blank, which is why the title is expected on row 2.
    printText(console, "\nTitle\n");
    moveCursor(console, 15, 9);
    setTextColor(console, colourYellow);
    writeText(console, "\xDB\xDB");
    moveCursor(console, 15, 11);
    // Yellow is still set at this point. The row of dots expected for row 11 holds printText to
    // the normal colours all the same.
    printText(console, "Elapsed");
    flushConsole(console);
    EXPECT_EQ(screen.grid.text(2), "Title");
    EXPECT_EQ(screen.grid.text(9), std::string(14, ' ') + "██");
    // Columns count from 1, so column 15 has 14 cells before it. Two blocks and 64 untouched cells
    // complete the 80.
    EXPECT_EQ(screen.grid.colours(9), std::string(14, '.') + "YY" + std::string(64, '.'));
    EXPECT_EQ(screen.grid.text(11), std::string(14, ' ') + "Elapsed");
    EXPECT_EQ(screen.grid.colours(11), std::string(80, '.'));
    EXPECT_EQ(screen.grid.colour, 0) << "the terminal is left in its normal colours";
    // "Elapsed" has seven letters and starts in column 15, so the cursor rests at 15 + 7 = 22.
    EXPECT_EQ(screen.grid.column, 22);
    EXPECT_EQ(screen.grid.row, 11);
}

TEST(Console, SendsNothingForCellsThatAlreadyStand) {
    RecordedScreen screen;
    Console& console = *screen.console;
    clearScreen(console);
    auto drawBar = [&](int cells) {
        setTextColor(console, colourYellow);
        for (int column = 15; column < 15 + cells; ++column) {
            moveCursor(console, column, 9);
            writeText(console, "\xDB");
        }
        moveCursor(console, 15, 11);
        printText(console, "Elapsed Time     0 Min  5 Sec");
        // Each drawing ends with the cursor in the same place, so a repeated one leaves no
        // difference at all, not even a move.
        moveCursor(console, 1, 21);
    };
    drawBar(10);
    std::size_t first = screen.flushedBytes();
    drawBar(10);
    EXPECT_EQ(screen.flushedBytes(), first) << "an unchanged redraw sends nothing";
    drawBar(11);
    // The unchanged redraw added nothing to the total, so subtracting the first reading leaves the
    // cost of the eleventh cell alone.
    std::size_t grown = screen.flushedBytes() - first;
    EXPECT_GT(grown, 0u);
    EXPECT_LT(grown, 30u) << "one more cell costs one cell, a colour and two moves";
    EXPECT_EQ(screen.grid.text(9), std::string(14, ' ') + "███████████");
}

TEST(Console, ShowsTheSameScreenAsAConsoleThatSendsEverything) {
    // Random operations on a tracked and an untracked console must leave equal screens.
    std::mt19937 random(7);
    for (int round = 0; round < 30; ++round) {
        RecordedScreen tracked;
        RecordedScreen untracked;
        for (auto* screen : {&tracked, &untracked})
            clearScreen(*screen->console);
        // Each round gets its own generator, seeded from the outer one, so the number of draws in
        // one round does not shift the rounds after it.
        std::mt19937 steps(random());
        for (int step = 0; step < 200; ++step) {
            auto kind = static_cast<unsigned>(steps() % consoleOperationKinds);
            // Columns run from 1 to 82 and rows from 1 to 26, so some positions lie past the edges
            // of the 80 by 25 screen.
            int column = 1 + static_cast<int>(steps() % 82);
            int row = 1 + static_cast<int>(steps() % 26);
            std::string text;
            for (auto n = static_cast<unsigned>(steps() % 12); n > 0; --n) {
                auto pick = static_cast<unsigned>(steps() % 10);
                bool boxCharacter = pick == 1 && kind == 3; // plain text stays ASCII
                // One pick in ten is a line break. For kind 3 another one in ten is a byte from
                // 0xB0 to 0xD7; the rest are a, b, blank or x.
                text += pick == 0      ? '\n'
                        : boxCharacter ? static_cast<char>(0xB0 + steps() % 40)
                                       : "ab x"[steps() % 4];
            }
            for (auto* screen : {&tracked, &untracked}) {
                if (kind == consoleDisturbance || kind == consoleResize) {
                    // The junk goes straight to the grid, past the console. Output still waiting
                    // must arrive first, or it would land after the junk and the order on the
                    // screen would be wrong.
                    flushConsole(*screen->console);
                    screen->grid.play("\x1b[2;2Hjunk\r\n");
                }
                // Forgetting before every operation keeps this console from skipping a cell
                // because of earlier output, which makes its screen the reference for the tracked
                // one.
                if (screen == &untracked) forgetWhatIsShown(*screen->console);
                applyConsoleOperation(*screen->console, kind, column, row, text);
            }
        }
        // Only the flush matters here; the byte totals of the two consoles are expected to differ
        // and are not compared.
        tracked.flushedBytes();
        untracked.flushedBytes();
        for (int r = 1; r <= 25; ++r) {
            ASSERT_EQ(tracked.grid.text(r), untracked.grid.text(r))
                << "round " << round << " row " << r;
            ASSERT_EQ(tracked.grid.colours(r), untracked.grid.colours(r)) << "round " << round;
        }
        EXPECT_EQ(tracked.grid.row, untracked.grid.row);
        EXPECT_EQ(tracked.grid.column, untracked.grid.column);
    }
}

TEST(Console, KnowsThatClearingColoursOnlyTheBackground) {
    // Found by fuzzing: a blank written in a colour over a screen cleared in that
    // colour was skipped, though the terminal showed the blank in the normal colour.
    RecordedScreen tracked;
    RecordedScreen untracked;
    for (auto* screen : {&tracked, &untracked}) {
        setTextColor(*screen->console, 1);
        clearScreen(*screen->console);
        // Only the second console forgets the cleared screen, so it has to send the blank between
        // the two box characters, while the first may decide to skip it.
        if (screen == &untracked) forgetWhatIsShown(*screen->console);
        writeText(*screen->console, "\xC9 \xCD");
        screen->flushedBytes();
    }
    EXPECT_EQ(tracked.grid.colours(1), untracked.grid.colours(1));
}

TEST(Console, TranslatesCodePage437EvenAroundControlBytes) {
    // Found by fuzzing: text holding a control byte went out raw, not as UTF-8.
    RecordedScreen screen;
    clearScreen(*screen.console);
    // The length is given because the text holds a zero byte, at which a string made from the bare
    // literal would end.
    writeText(*screen.console, std::string("\xDB\0\xC9", 3));
    screen.flushedBytes();
    // The zero byte takes up no cell: the two characters stand side by side.
    EXPECT_EQ(screen.grid.text(1), "█╔");
}

TEST(Console, HidesAndShowsTheCursorOnlyWhenItChanges) {
    RecordedScreen screen;
    setCursorShape(*screen.console, CursorShape::hidden);
    setCursorShape(*screen.console, CursorShape::hidden);
    // The total is taken after two requests to hide, so the third one below must add nothing to
    // it.
    std::size_t sent = screen.flushedBytes();
    EXPECT_FALSE(screen.grid.cursorVisible);
    setCursorShape(*screen.console, CursorShape::hidden);
    EXPECT_EQ(screen.flushedBytes(), sent);
    setCursorShape(*screen.console, CursorShape::normal);
    screen.flushedBytes();
    EXPECT_TRUE(screen.grid.cursorVisible);
}

TEST(Console, WithoutAScreenPassesPlainTextAndNothingElse) {
    FILE* file = std::tmpfile();
    auto console = std::make_unique<Console>();
    openConsole(*console, fileno(file));
    // A temporary file is not a terminal. Were it taken for one, the checks below would mean
    // nothing, so the test stops here.
    ASSERT_FALSE(hasScreen(*console));
    setCursorShape(*console, CursorShape::hidden);
    clearScreen(*console);
    moveCursor(*console, 10, 10);
    setTextColor(*console, colourYellow);
    writeText(*console, "\xC9\xCD\xBB");
    // The two bytes of é are UTF-8 already and must come out as they went in, while the box
    // characters written just before are dropped.
    printText(*console, "name: caf\xC3\xA9\n");
    ringBell(*console);
    flushConsole(*console);
    char got[64] = {};
    // The console wrote through the descriptor, which shares its position with the stream, so
    // reading has to go back to the start.
    std::rewind(file);
    std::size_t count = std::fread(got, 1, sizeof got, file);
    EXPECT_EQ(std::string(got, count), "name: caf\xC3\xA9\n");
    std::fclose(file);
}

TEST(Keyboard, TellsWhereAKeyEnds) {
    struct Case {
        std::string bytes;
        // Zero means that the bytes so far may be the start of a longer key and that more must be
        // read.
        std::size_t length;
        bool utf8 = true;
    };
    const Case cases[] = {
        {"a", 1},
        {"\x03", 1},      // Ctrl-C is a key
        {"ab", 1},        // typed ahead: only the first
        {"\x1b", 0},      // ESC alone: maybe more is coming
        {"\x1b[A", 3},    // an arrow key
        {"\x1b[6~", 4},   // Page Down
        {"\x1b[1;5C", 6}, // Ctrl with an arrow
        {"\x1b[1;5", 0},  // not complete yet
        {"\x1bOP", 3},    // F1
        {"\x1bO", 0},
        {"\x1bx", 2},     // Alt with a key
        {"\x1b[\x03", 2}, // a sequence broken by a control byte
        {"\xc3\xa9", 2},  // one character of UTF-8
        {"\xe2\x96\x88x", 3},
        {"\xc3", 0},
        {"\xc3"
         "A",
         1}, // broken UTF-8 ends where it breaks
        {"\x80", 1},
        {"\xff", 1},
        // Outside UTF-8 every byte is a key, also those that would lead UTF-8.
        {"\xe9x", 1, false},
        {"\xc3\xa9", 1, false},
        {"\xf4", 1, false},
        {"\x1b\xe9", 2, false}, // Alt with é
    };
    // The table holds both answers for the same bytes: C3 A9 is one key of two bytes in UTF-8, but
    // outside it the key ends after the first byte.
    for (const Case& c : cases) {
        EXPECT_EQ(keyLength(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(),
                            c.utf8),
                  c.length)
            << testing::PrintToString(c.bytes) << (c.utf8 ? " in UTF-8" : " in 8 bits");
    }
}

// The fake source takes no arguments, so the tests set its time through this variable.
std::int64_t fakeNs = 0;
std::int64_t fakeSource() {
    return fakeNs;
}

TEST(ElapsedClock, CountsFromItsStartAndSaysWhenItFails) {
    ElapsedClock clock;
    clock.source = fakeSource;
    fakeNs = 5'000'000'000;
    startClock(clock);
    // 59,999,000,000 ns are 59,999 ms. The clock started at five seconds, so a reading that forgot
    // to subtract the start would be 64,999.
    fakeNs += 59'999'000'000;
    EXPECT_EQ(elapsedMs(clock), 59'999);
    // 2^62 ns are about 4.6 million million ms, far beyond a 32-bit int, yet the sum still fits in
    // the 64 bits of fakeNs.
    fakeNs += std::int64_t{1} << 62;
    EXPECT_EQ(elapsedMs(clock), 2147483647) << "long runs stay at the largest reading";
    // A negative time from the source stands for failure and comes back as -1, not as a difference
    // from the start.
    fakeNs = -1;
    EXPECT_EQ(elapsedMs(clock), -1);
    ElapsedClock real;
    startClock(real);
    EXPECT_GE(elapsedMs(real), 0);
}

void firstHandler() {
    std::fputs("first\n", stderr);
}
void secondHandler() {
    std::fputs("second ", stderr);
    // This runs while the program is already exiting with 2, and the expected status of 4 shows
    // that a handler can still raise it.
    raiseExitStatus(4);
}

TEST(ProcessDeathTest, RunsHandlersLastFirstAndAbortsWithStatusThree) {
    // The statement runs in a child process, since it ends the program. The handler registered
    // last writes "second " without a line break, so the pattern matches only if it ran first.
    EXPECT_EXIT(
        {
            registerExitHandler(firstHandler);
            registerExitHandler(secondHandler);
            exitProgram(2);
        },
        testing::ExitedWithCode(4), "^second first\n$");
    EXPECT_EXIT(abortProgram(), testing::ExitedWithCode(3),
                endedLine("Abnormal program termination"));
}

} // namespace
