// The progress screen: a ruler, a double-line box with a yellow bar that grows
// two percent a cell, the elapsed time, and estimates at 11 % and 55 %.
#pragma once

#include <cstdint>

struct Console;
struct ElapsedClock;

struct ProgressState {
    std::uint64_t inputLength = 0; // 0 when the system cannot tell
    float percentDone = 0;
    bool firstEstimateShown = false;
    bool secondEstimateShown = false;
};

struct MinutesAndSeconds {
    std::uint32_t minutes;
    std::uint32_t seconds;
};

// Clears the screen and draws it; titleLine ends with a line break.
void drawProgressScreen(Console& console, const char* titleLine, const char* revisionDate);

// Sets percentDone for position bytes read and draws the bar; for an input whose length
// was 0, as a pipe's is, a line in the box's free rows says why no bar grows. Returns
// the next position at which the whole percentage changes, or UINT64_MAX when it no
// longer does.
std::uint64_t updateProgress(ProgressState& state, Console& console, std::uint64_t position);
void drawProgressBar(Console& console, std::int16_t percent);

// The elapsed line, and each estimate once its threshold is reached. A failed clock
// ends the program with status 3.
void updateTimes(ProgressState& state, Console& console, const ElapsedClock& clock);

// One whole update after position bytes, sent to the terminal; returns the next stop.
std::uint64_t performProgressUpdate(ProgressState& state, Console& console,
                                    const ElapsedClock& clock, std::uint64_t position);

MinutesAndSeconds splitMinutes(std::uint32_t seconds);
MinutesAndSeconds readElapsedTime(Console& console, const ElapsedClock& clock);
// The stealth mode's closing line with the time since the program started.
void reportElapsedTime(Console& console, const ElapsedClock& clock);
