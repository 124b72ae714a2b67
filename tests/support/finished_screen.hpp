// The screens a finished run leaves in a terminal, for the tests of the real program.
#pragma once

#include "support/expected_screen.hpp"
#include "support/expected_texts.hpp"
#include "support/screen_grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// The screen a run leaves that drew rows 1 to 18 as given and then printed after, from
// the cursor where the last update left it, scrolled as a terminal scrolls it.
inline ScreenGrid screenAfterRun(const std::vector<std::string>& lines, const std::string& after,
                                 int columns = 80, int rows = 25) {
    std::string bytes;
    for (int row = 1; row <= 18; ++row)
        bytes += "\x1b[" + std::to_string(row) + ";1H" + lines[static_cast<std::size_t>(row - 1)];
    ScreenGrid grid(columns, rows);
    grid.play(bytes + after);
    return grid;
}

// The screen a finished run leaves: the box with a full bar and both times at zero,
// then what came after the last update from where it left the cursor (the summary
// and the contact block unless told otherwise), scrolled as a terminal scrolls them.
inline ScreenGrid finishedScreen(const std::string& cursorAfterUpdate, std::uint64_t bytesChanged,
                                 int columns = 80, int rows = 25, const std::string& before = "",
                                 int cells = 50, bool timesShown = true) {
    std::vector<std::string> lines = drawnScreen();
    lines[8] = boxIndent + "║\x1b[93m" + barCells(cells) + "\x1b[0m" +
               std::string(static_cast<std::size_t>(50 - cells), ' ') + "║";
    if (timesShown) {
        lines[10] = inBox("Elapsed Time     0 Min  0 Sec");
        lines[12] = inBox("Estimated Time   0 Min  0 Sec");
    }
    return screenAfterRun(
        lines, cursorAfterUpdate + before + summary(bytesChanged) + contactBlock(), columns, rows);
}

// Row by row, characters and colours; rows in skip are left out (times that vary).
inline void expectSameScreen(const ScreenGrid& got, const ScreenGrid& expected,
                             const std::vector<int>& skip = {}) {
    for (int row = 1; row <= expected.rows; ++row) {
        if (std::find(skip.begin(), skip.end(), row) != skip.end()) continue;
        EXPECT_EQ(got.text(row), expected.text(row)) << "row " << row;
        EXPECT_EQ(got.colours(row), expected.colours(row)) << "row " << row;
    }
}
