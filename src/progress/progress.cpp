// Drawing the progress screen and its updates. Every update redraws the whole bar
// and rewrites the elapsed line; the console sends the terminal only what changed.
#include "progress/progress.hpp"

#include "console/clock.hpp"
#include "console/console.hpp"
#include "console/process.hpp"

#include <cstdio>
#include <cstring>

namespace {

constexpr int boxLeft = 14;
constexpr int barRow = 9;
constexpr int elapsedRow = 11;
constexpr int estimateRow = 13;
constexpr int timeColumn = 15;
constexpr int noteRow = 16;
constexpr int restColumn = 1;
constexpr int restRow = 21;

// A box line: 13 blanks, a left edge, 50 fill characters, the right edge; with a tick,
// one every five columns from column 20 to 60.
void writeBoxLine(Console& console, int row, char left, char fill, char tick, char right) {
    char line[screenColumns + 1];
    std::memset(line, ' ', boxLeft - 1);
    char* cell = line + boxLeft - 1;
    *cell++ = left;
    for (int column = boxLeft + 1; column <= boxLeft + 50; ++column)
        *cell++ = tick != 0 && column % 5 == 0 && column >= 20 ? tick : fill;
    *cell++ = right;
    moveCursor(console, 1, row);
    writeText(console, {line, static_cast<std::size_t>(cell - line)});
}

float percentOf(std::uint64_t position, std::uint64_t length) {
    // An input that grows while it is read, or one whose length is unknown, shows
    // at most a full bar and at least nothing.
    if (length == 0) return 0.0f;
    if (position >= length) return 100.0f;
    return static_cast<float>(static_cast<double>(position) / static_cast<double>(length) * 100.0);
}

std::int16_t wholePercent(float percent) {
    return static_cast<std::int16_t>(percent);
}

// The first position after from at which the whole percentage passes its value there.
std::uint64_t nextStop(std::uint64_t from, std::uint64_t length) {
    std::int16_t now = wholePercent(percentOf(from, length));
    if (length == 0 || now >= 100) return UINT64_MAX;
    std::uint64_t low = from + 1; // the percentage only grows with the position
    std::uint64_t high = length;
    while (low < high) {
        std::uint64_t middle = low + (high - low) / 2;
        if (wholePercent(percentOf(middle, length)) > now)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

std::int32_t readClockOrStop(Console& console, const ElapsedClock& clock, const char* message) {
    std::int32_t reading = elapsedMs(clock);
    if (reading == -1) {
        // Standard output to the screen is unbuffered, so what was printed before is shown.
        printText(console, message);
        flushConsole(console);
        abortProgram();
    }
    return reading;
}

constexpr const char* updateClockMessage = "Processor time not available ! \n";

// A time line is standard-output text, but part of the screen: without one, or while
// the screen is not drawn, it is not printed.
void showTime(Console& console, int row, const char* label, std::uint32_t seconds) {
    if (!hasScreen(console)) return;
    MinutesAndSeconds time = splitMinutes(seconds);
    moveCursor(console, timeColumn, row);
    char line[64];
    int length =
        std::snprintf(line, sizeof line, "%s%u Min  %u Sec", label, time.minutes, time.seconds);
    printScreenText(console, {line, static_cast<std::size_t>(length)});
}

// In the box's free rows: the bar and the estimates need the input's length.
void showLengthUnknown(Console& console) {
    moveCursor(console, timeColumn, noteRow);
    printScreenText(console, "Input of unknown length: no bar, no estimate");
}

void showEstimate(Console& console, const ElapsedClock& clock, std::uint32_t factor) {
    std::int32_t reading = readClockOrStop(console, clock, updateClockMessage);
    showTime(console, estimateRow, "Estimated Time   ",
             static_cast<std::uint32_t>(reading / 1000) * factor);
}

} // namespace

void drawProgressScreen(Console& console, const char* titleLine, const char* revisionDate) {
    if (!hasScreen(console)) return;
    clearScreen(console);
    moveCursor(console, 1, 2);
    writeText(console, {titleLine, std::strcspn(titleLine, "\n")});
    char dateLine[64];
    std::snprintf(dateLine, sizeof dateLine, "DATE LAST REVISED: %s ", revisionDate);
    moveCursor(console, 1, 3);
    writeText(console, dateLine);
    moveCursor(console, 1, 6);
    writeText(console, "PLEASE WAIT........");
    moveCursor(console, 1, 7);
    writeText(console, "             0%                                              100%");
    writeBoxLine(console, 8, '\xC9', '\xCD', '\xD1', '\xBB');
    for (int row : {9, 11, 13, 15, 16, 17})
        writeBoxLine(console, row, '\xBA', ' ', 0, '\xBA');
    writeBoxLine(console, 10, '\xCC', '\xCD', '\xCF', '\xB9');
    writeBoxLine(console, 12, '\xCC', '\xCD', 0, '\xB9');
    writeBoxLine(console, 14, '\xCC', '\xCD', 0, '\xB9');
    writeBoxLine(console, 18, '\xC8', '\xCD', 0, '\xBC');
    moveCursor(console, restColumn, restRow);
    // Shown at once, not with the first update: a slow input may take long to give one.
    flushConsole(console);
}

std::uint64_t updateProgress(ProgressState& state, Console& console, std::uint64_t position) {
    // Bytes came from an input whose length was 0: a pipe, a device, a file under /proc.
    if (state.inputLength == 0) showLengthUnknown(console);
    state.percentDone = percentOf(position, state.inputLength);
    drawProgressBar(console, wholePercent(state.percentDone));
    return nextStop(position, state.inputLength);
}

void drawProgressBar(Console& console, std::int16_t percent) {
    int cells = percent >> 1;
    if (cells <= 0) return;
    setTextColor(console, colourYellow);
    for (int column = boxLeft + 1; column <= boxLeft + cells; ++column) {
        moveCursor(console, column, barRow);
        writeText(console, "\xDB");
    }
    moveCursor(console, restColumn, restRow);
}

void updateTimes(ProgressState& state, Console& console, const ElapsedClock& clock) {
    std::int32_t reading = readClockOrStop(console, clock, updateClockMessage);
    showTime(console, elapsedRow, "Elapsed Time     ", static_cast<std::uint32_t>(reading / 1000));
    moveCursor(console, restColumn, restRow);
    if (state.percentDone >= 11.0f && !state.firstEstimateShown) {
        showEstimate(console, clock, 19);
        state.firstEstimateShown = true;
    }
    if (state.percentDone >= 55.0f && !state.secondEstimateShown) {
        showEstimate(console, clock, 2);
        state.secondEstimateShown = true;
    }
}

std::uint64_t performProgressUpdate(ProgressState& state, Console& console,
                                    const ElapsedClock& clock, std::uint64_t position) {
    refreshConsole(console);
    std::uint64_t stop = updateProgress(state, console, position);
    updateTimes(state, console, clock);
    flushConsole(console);
    return stop;
}

MinutesAndSeconds splitMinutes(std::uint32_t seconds) {
    return {seconds / 60, seconds % 60};
}

MinutesAndSeconds readElapsedTime(Console& console, const ElapsedClock& clock) {
    std::int32_t reading = readClockOrStop(console, clock, "Preocessor time not available ! \n");
    return splitMinutes(static_cast<std::uint32_t>(reading / 1000));
}

void reportElapsedTime(Console& console, const ElapsedClock& clock) {
    MinutesAndSeconds time = readElapsedTime(console, clock);
    printFormat(console, "Elapsed Time Tabulose         --->  %u Minute(s) and %u Second(s)\n",
                time.minutes, time.seconds);
}
