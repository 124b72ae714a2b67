// Standard error as the run writes it: its lines, and on a terminal a progress line
// at the foot that every other line clears first and the next tick draws again. The
// cursor stays at the line's start: a terminal made narrower that wraps the line anew
// keeps the cursor there, where the next draw erases all of it.
#pragma once

#include <cstddef>
#include <cstdint>

struct ProgressFigures {
    std::uint64_t filesDone = 0;
    std::uint64_t bytesDone = 0;
    std::uint64_t filesTotal = 0; // as far as the count has got
    std::uint64_t bytesTotal = 0;
    bool totalsFinal = false; // the count has seen the whole tree
    double seconds = 0;       // since the run started
};

// "120 of 2000 files, 1.5 MiB of 20.0 MiB, 3.2 MiB/s, 0:06 left", with a "+" behind
// each total and no time left while the count goes on; its length.
std::size_t formatProgress(char* line, std::size_t capacity, const ProgressFigures& figures);

struct StatusOutput {
    bool progress = false; // standard error is a terminal the line may be drawn on
    std::size_t shown = 0; // the length of the progress line that stands there now
};

// A whole line (ended by its line break) on standard error.
void writeStatusLine(StatusOutput& output, const char* line, std::size_t length);
// The progress line in place of the one shown, cut to the terminal's width.
void drawProgress(StatusOutput& output, const char* text, std::size_t length);
void clearProgress(StatusOutput& output);
