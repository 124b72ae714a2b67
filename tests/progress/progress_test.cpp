// The progress screen cell for cell on a recorded 80x25 terminal, with a clock the
// test sets: the drawing, the bar, the times, and that updates only at the stops
// leave the same screens as an update after every byte.
#include "console/clock.hpp"
#include "console/console.hpp"
#include "console/process.hpp"
#include "convert/convert.hpp"
#include "convert/read_size.hpp"
#include "progress/progress.hpp"
#include "support/captured_output.hpp"
#include "support/death_tests.hpp"
#include "support/expected_screen.hpp"
#include "support/screen_grid.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Draws the progress screen into a ScreenGrid and compares its text, colours and cursor with what
// is expected. A Display ties the grid to a console, a clock and a ProgressState; tests give
// updateAt a position and a time, then read the grid. The time is one shared variable, nowMs,
// which each new Display sets back to 0, so a test sets it after making its Display. The last test
// runs a real conversion twice, with recordingHook saving the screen at each update, and compares
// the two records.
const char* const title = "Tabulose Version 5.0 - Space to Tab Converter\n";

std::int64_t nowMs = 0;
// Turns the test's milliseconds into nanoseconds; a negative time becomes -1, the answer of a
// clock that has failed.
std::int64_t testClock() {
    return nowMs < 0 ? -1 : nowMs * 1'000'000;
}

// The console is given the address of grid, so a Display must stay where it was made. grid is
// declared before console and so outlives it.
struct Display {
    ScreenGrid grid;
    std::unique_ptr<Console> console = std::make_unique<Console>();
    ElapsedClock clock;
    ProgressState state;
    explicit Display(std::uint64_t inputLength) {
        openRecordedConsole(*console, 80, 25, ScreenGrid::receive, &grid);
        // The source and the time 0 must be in place before startClock, so that the times given to
        // updateAt count as elapsed time.
        clock.source = testClock;
        nowMs = 0;
        startClock(clock);
        state.inputLength = inputLength;
        drawProgressScreen(*console, title, "Mar 22 1994");
        flushConsole(*console);
    }
    // There is no flush here: the tests read the grid right afterwards, so performProgressUpdate
    // has to bring its output to the terminal itself.
    void updateAt(std::uint64_t position, std::int64_t ms) {
        nowMs = ms;
        performProgressUpdate(state, *console, clock, position);
    }
    // Row 1 of the screen is element 0, so drawnScreen()[9] further down is row 10.
    std::vector<std::string> rows() const {
        std::vector<std::string> all;
        for (int row = 1; row <= 25; ++row)
            all.push_back(grid.text(row));
        return all;
    }
};

TEST(ProgressScreen, IsDrawnCellForCellAndLeavesTheCursorOnRow21) {
    Display display(100);
    EXPECT_EQ(display.rows(), drawnScreen());
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(display.grid.colours(row), std::string(80, '.'));
    EXPECT_EQ(display.grid.column, 1);
    EXPECT_EQ(display.grid.row, 21);
}

TEST(ProgressBar, GrowsTwoPercentACellInYellowFromItsFirstCell) {
    const std::pair<int, int> percentToCells[] = {{0, 0}, {1, 0},   {2, 1},
                                                  {3, 1}, {99, 49}, {100, 50}};
    for (auto [percent, cells] : percentToCells) {
        SCOPED_TRACE(percent);
        Display display(100);
        moveCursor(*display.console, 30, 5); // nothing drawn leaves the cursor here
        drawProgressBar(*display.console, static_cast<std::int16_t>(percent));
        flushConsole(*display.console);
        EXPECT_EQ(display.grid.text(9), barRow(cells));
        // The bar has columns 15 to 64. At 2 percent that makes 14 normal cells, 1 yellow and 65
        // normal, 80 in all.
        EXPECT_EQ(display.grid.colours(9),
                  std::string(14, '.') + std::string(static_cast<std::size_t>(cells), 'Y') +
                      std::string(static_cast<std::size_t>(66 - cells), '.'));
        // With no cell to draw the cursor is not moved at all and stays in row 5; otherwise it
        // goes back to row 21.
        EXPECT_EQ(display.grid.row, cells > 0 ? 21 : 5);
        EXPECT_EQ(display.grid.colour, 0) << "the terminal is back in its normal colours";
    }
}

TEST(ProgressUpdate, SetsThePercentageInSinglePrecisionAndTheBar) {
    // Element position - 1 of both lists belongs to that position. With 3 bytes the first gives
    // 33.33 percent, and 33 halved and cut is 16 cells; the second gives 66 percent and 33 cells.
    struct Input {
        std::uint64_t length;
        std::vector<float> percents;
        std::vector<int> cells;
    };
    const Input inputs[] = {
        {1, {100.0f}, {50}},
        {2, {50.0f, 100.0f}, {25, 50}},
        {3, {33.333332f, 66.666664f, 100.0f}, {16, 33, 50}},
    };
    for (const Input& input : inputs) {
        Display display(input.length);
        for (std::uint64_t position = 1; position <= input.length; ++position) {
            display.updateAt(position, 0);
            // An exact comparison with no tolerance, so a change in how the percentage is rounded
            // shows up here.
            EXPECT_EQ(display.state.percentDone, input.percents[position - 1]);
            EXPECT_EQ(display.grid.text(9), barRow(input.cells[position - 1]));
        }
    }
    // 11 and 55 percent are where the estimates are written; a result a hair below either would
    // put the estimate off to a later update.
    Display hundred(100);
    hundred.updateAt(11, 0);
    EXPECT_EQ(hundred.state.percentDone, 11.0f);
    hundred.updateAt(55, 0);
    EXPECT_EQ(hundred.state.percentDone, 55.0f);
}

TEST(ProgressUpdate, NeverPassesAFullBarNorDividesByZero) {
    Display grown(10);
    EXPECT_EQ(grown.state.inputLength, 10u);
    grown.updateAt(25, 0); // the input grew while it was read
    EXPECT_EQ(grown.state.percentDone, 100.0f);
    EXPECT_EQ(grown.grid.text(9), barRow(50));
    EXPECT_EQ(grown.grid.text(10), drawnScreen()[9]) << "nothing written past the bar";

    Display unknown(0); // a pipe or a file under /proc
    // UINT64_MAX means that no further stop is wanted, since no percentage can change without a
    // length.
    EXPECT_EQ(updateProgress(unknown.state, *unknown.console, 4096), UINT64_MAX);
    unknown.updateAt(4096, 61'000);
    EXPECT_EQ(unknown.state.percentDone, 0.0f);
    EXPECT_EQ(unknown.grid.text(9), barRow(0));
    EXPECT_EQ(unknown.grid.text(11), inBox("Elapsed Time     1 Min  1 Sec"));
    EXPECT_EQ(unknown.grid.text(13), inBox("")) << "no estimate without a length";
    EXPECT_EQ(unknown.grid.text(16), inBox("Input of unknown length: no bar, no estimate"));
    EXPECT_EQ(grown.grid.text(16), inBox("")) << "said only where there is no length";
}

TEST(ProgressUpdate, AsksForAStopWhereTheWholePercentageChanges) {
    Display display(1000);
    // One percent is 10 bytes here. From byte 1 the next change is at 10; at 10 the percentage is
    // 1 already, so the next is at 20; 109 is 10.9 percent, and 11 comes at 110. At the end there
    // is nothing left to wait for.
    EXPECT_EQ(updateProgress(display.state, *display.console, 1), 10u);
    EXPECT_EQ(updateProgress(display.state, *display.console, 10), 20u);
    EXPECT_EQ(updateProgress(display.state, *display.console, 109), 110u) << "11 %";
    EXPECT_EQ(updateProgress(display.state, *display.console, 999), 1000u);
    EXPECT_EQ(updateProgress(display.state, *display.console, 1000), UINT64_MAX);
    const std::uint64_t length = std::uint64_t{10} << 32; // past 4 GiB
    Display huge(length);
    std::uint64_t stop = updateProgress(huge.state, *huge.console, length / 2);
    // The length is 40 GiB, and a percentage in single precision cannot settle the exact byte, so
    // the stop may lie about 43,000 bytes off. What counts is checked next: one byte earlier is
    // still below 51 percent, and the stop itself is not.
    EXPECT_NEAR(static_cast<double>(stop), length * 0.51, length * 1e-6);
    updateProgress(huge.state, *huge.console, stop - 1);
    EXPECT_LT(huge.state.percentDone, 51.0f);
    updateProgress(huge.state, *huge.console, stop);
    EXPECT_GE(huge.state.percentDone, 51.0f);
}

TEST(ElapsedTime, OverwritesTheOldLineAndKeepsItsLongerTail) {
    Display display(1000);
    // Seconds are cut, not rounded: 59,999 ms shows as 59.
    display.updateAt(1, 59'999);
    EXPECT_EQ(display.grid.text(11), inBox("Elapsed Time     0 Min  59 Sec"));
    display.updateAt(2, 60'000);
    EXPECT_EQ(display.grid.text(11), inBox("Elapsed Time     1 Min  0 Secc"))
        << "the last c of the longer line stays in column 44";
    EXPECT_EQ(display.grid.at(44, 11).glyph, "c");
    // Two digits make the line as long as the first one again, so it covers the stray c.
    display.updateAt(3, 70'500);
    EXPECT_EQ(display.grid.text(11), inBox("Elapsed Time     1 Min  10 Sec"));
    display.updateAt(4, std::int64_t{62 * 60 + 5} * 1000);
    EXPECT_EQ(display.grid.text(11), inBox("Elapsed Time     62 Min  5 Sec")) << "no hours";
    EXPECT_EQ(display.grid.row, 21);
    EXPECT_EQ(display.grid.column, 1);
}

TEST(Estimates, AreWrittenOnceAtElevenAndAtFiftyFivePercent) {
    Display display(100);
    display.updateAt(10, 90'000);
    EXPECT_EQ(display.grid.text(13), inBox(""));
    display.updateAt(11, 100'000);
    // At 11 percent the estimate is nineteen times the elapsed time: 100 s gives 1900 s, or 31 min
    // 40 s.
    EXPECT_EQ(display.grid.text(13), inBox("Estimated Time   31 Min  40 Sec"));
    EXPECT_EQ(display.grid.row, 13) << "the cursor stays behind the estimate";
    // The text starts in column 15 and is 31 characters long, so the cursor stands in column 46.
    EXPECT_EQ(display.grid.column, 15 + 31);
    display.updateAt(12, 200'000);
    EXPECT_EQ(display.grid.text(13), inBox("Estimated Time   31 Min  40 Sec")) << "written once";
    EXPECT_EQ(display.grid.row, 21);
    display.updateAt(55, 30'000);
    // At 55 percent the estimate is twice the elapsed time: 30 s gives 60 s. The new text is two
    // characters shorter than the old, whose last "ec" stays.
    EXPECT_EQ(display.grid.text(13), inBox("Estimated Time   1 Min  0 Secec"));
    display.updateAt(56, 900'000);
    EXPECT_EQ(display.grid.text(13), inBox("Estimated Time   1 Min  0 Secec"));
    EXPECT_TRUE(display.state.firstEstimateShown && display.state.secondEstimateShown);
}

TEST(Estimates, BothComeAtOnceForAOneByteInputAndTheSummaryLandsOnRow14) {
    for (std::uint64_t length : {1u, 2u, 3u}) {
        SCOPED_TRACE(length);
        Display display(length);
        for (std::uint64_t position = 1; position <= length; ++position)
            display.updateAt(position, 0);
        if (length == 1) {
            EXPECT_EQ(display.grid.text(13), inBox("Estimated Time   0 Min  0 Sec"));
        }
        printText(*display.console, "\n");
        printText(*display.console, "Number of byte(s) change          0\n");
        flushConsole(*display.console);
        const std::string line = "Number of byte(s) change          0";
        std::string overSeparator = line;
        for (int column = 36; column <= 64; ++column)
            overSeparator += "═";
        overSeparator += "╣";
        // An update that writes an estimate leaves the cursor on row 13, so the line end leads to
        // row 14. With 1 or 2 bytes the last update writes one. With 3 the estimates come at 33
        // and 66 percent, and the third update takes the cursor back to row 21, so the summary
        // lands on 22.
        int summaryRow = length < 3 ? 14 : 22;
        EXPECT_EQ(display.grid.text(summaryRow), length < 3 ? overSeparator : line);
        EXPECT_EQ(display.grid.colours(summaryRow), std::string(80, '.'));
    }
}

TEST(ClockDeathTest, AFailedClockStopsWithItsMessageAndStatusThree) {
    Display display(100);
    // Set only now, because the Display needed a working clock to start. Each EXPECT_EXIT runs in
    // a child process, so display is unchanged for the second.
    nowMs = -1;
    EXPECT_EXIT(updateTimes(display.state, *display.console, display.clock),
                testing::ExitedWithCode(3), endedLine("Abnormal program termination"));
    EXPECT_EXIT(reportElapsedTime(*display.console, display.clock), testing::ExitedWithCode(3),
                endedLine("Abnormal program termination"));
}

TEST(ClockDeathTest, AFailedClockWritesOutWhatWasPrintedBeforeTheEnd) {
    // The file is shared with the dying child only where death tests fork.
    if (!deathTestsFork) GTEST_SKIP() << "death tests here start a new process";
    Display display(100);
    nowMs = -1;
    FILE* out = std::tmpfile();
    Console plain;
    openConsole(plain, fileno(out));
    EXPECT_EXIT(reportElapsedTime(plain, display.clock), testing::ExitedWithCode(3), "");
    char text[64] = {};
    // The child shares this file's offset and has moved it to the end by writing; without the
    // rewind nothing would be read.
    std::rewind(out);
    EXPECT_GT(std::fread(text, 1, sizeof text - 1, out), 0u);
    // The program's text letter for letter, its spelling included. text was zeroed and one byte
    // kept back, so it ends in a zero.
    EXPECT_STREQ(text, "Preocessor time not available ! \n");
}

// A clock driven by the position, the same in both runs; between two stops it moves
// less than a second, as it does for a real run, whose blocks take microseconds.
std::int64_t msAt(std::uint64_t position) {
    // The text below has 1880 bytes, so two stops are at most 19 bytes apart, or 855 ms. No whole
    // second is passed over between stops, and the elapsed line goes through the same values in
    // both runs.
    return static_cast<std::int64_t>(position) * 45;
}

std::map<std::uint64_t, std::vector<std::string>> screensByUpdate;
// Called by the conversion with the position reached. The time is set first, as the update reads
// it; the value returned is the next position at which the conversion should call. The saved
// screen has 50 entries, 25 rows of text and then 25 of colours.
std::uint64_t recordingHook(void* context, std::uint64_t position) {
    Display* recording = static_cast<Display*>(context);
    nowMs = msAt(position);
    std::uint64_t next =
        performProgressUpdate(recording->state, *recording->console, recording->clock, position);
    std::vector<std::string> screen = recording->rows();
    for (int row = 1; row <= 25; ++row)
        screen.push_back(recording->grid.colours(row));
    screensByUpdate[position] = screen;
    return next;
}

std::map<std::uint64_t, std::vector<std::string>> runConversion(const std::string& text,
                                                                std::size_t blockSize) {
    FILE* source = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), source);
    // The conversion reads the descriptor and not the FILE, so the text has to leave the stdio
    // buffer and the offset go back to 0 first.
    std::fflush(source);
    std::rewind(source);
    auto input = std::make_unique<InputStream>();
    input->fd = fileno(source);
    CapturedOutput output;
    Display display(text.size());
    screensByUpdate.clear();
    ConversionCounters counters;
    // The read size is a setting outside the stream, so it is set back once the conversion is
    // done.
    setReadSize(blockSize);
    convertSpaceRuns(*input, *output.buffer, 4, counters, {recordingHook, &display});
    setReadSize(0);
    std::fclose(source);
    return screensByUpdate;
}

TEST(ProgressUpdate, AtTheStopsLeavesTheScreensOfAnUpdateAfterEveryByte) {
    std::string text;
    for (int line = 0; line < 90; ++line)
        text += "    line " + std::to_string(line) + "        x\n";
    auto everyByte = runConversion(text, 1);
    auto atStops = runConversion(text, defaultBlockSize);
    ASSERT_EQ(everyByte.size(), text.size());
    // At least one stop for each percent, and far fewer than the 1880 updates of the other run.
    ASSERT_LT(atStops.size(), 110u);
    ASSERT_GE(atStops.size(), 100u);
    for (const auto& [position, screen] : atStops) {
        SCOPED_TRACE(position);
        EXPECT_EQ(screen, everyByte.at(position));
    }
    // The last stop is at the very end of the input, so the final screen was among those compared.
    EXPECT_EQ(atStops.rbegin()->first, text.size());
}

} // namespace
