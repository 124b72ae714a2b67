// Standard error as the terminal the progress line stands on: taken while the line is
// drawn there, and given back on every end. On POSIX its echo is off meanwhile, so that
// keys typed during the run neither show in the line nor move it; they stay in the
// terminal's input for the shell. Each system has its own terminal.cpp.
#pragma once

#include <cstddef>

// Standard error is ours to draw the line on now: it is in the foreground. The first
// time it is, it is taken for the line.
bool takeLineTerminal();

// What begins and ends a line drawn from its row's start, at most lineEdgeBytes each.
// The end erases everything after the text, on its row and the rows below (where a
// narrower terminal wrapped the line shown before), and brings the cursor back to the
// row's start; where the terminal cannot erase so, blanks over as many columns (at most
// lineErasureBlanks). Where it can, the line never wraps in between either, not even
// one that reaches a terminal made narrower after its width was read.
inline constexpr std::size_t lineEdgeBytes = 16;
inline constexpr std::size_t lineErasureBlanks = 256;
std::size_t writeLineStart(char* out);
std::size_t writeLineEnd(char* out, std::size_t blanks);

// As it was found again, at the orderly end once the line is cleared.
void giveLineTerminalBack();
// The same on the way to a fatal end, with the line cleared first: from any thread,
// async-signal-safe. Nothing more once it was given back.
void giveLineTerminalBackAtOnce();
