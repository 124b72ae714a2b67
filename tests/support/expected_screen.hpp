// The progress screen as the user sees it, row by row, for tests that compare screens.
#pragma once

#include <string>
#include <vector>

inline const std::string boxIndent(13, ' ');

// A box row holding text on its inside.
inline std::string inBox(const std::string& text, const std::string& tail = "") {
    return boxIndent + "║" + text + std::string(50 - text.size() - tail.size(), ' ') + tail + "║";
}

inline std::string barCells(int cells) {
    std::string bar;
    for (int i = 0; i < cells; ++i)
        bar += "█";
    return bar;
}

inline std::string barRow(int cells) {
    return boxIndent + "║" + barCells(cells) +
           std::string(static_cast<std::size_t>(50 - cells), ' ') + "║";
}

// The 25 rows right after the screen is drawn.
inline std::vector<std::string> drawnScreen() {
    std::vector<std::string> rows = {
        "",
        "Tabulose Version 5.0 - Space to Tab Converter",
        "DATE LAST REVISED: Mar 22 1994",
        "",
        "",
        "PLEASE WAIT........",
        "             0%                                              100%",
        boxIndent + "╔═════╤════╤════╤════╤════╤════╤════╤════╤════╤════╗",
        inBox(""),
        boxIndent + "╠═════╧════╧════╧════╧════╧════╧════╧════╧════╧════╣",
        inBox(""),
        boxIndent + "╠══════════════════════════════════════════════════╣",
        inBox(""),
        boxIndent + "╠══════════════════════════════════════════════════╣",
        inBox(""),
        inBox(""),
        inBox(""),
        boxIndent + "╚══════════════════════════════════════════════════╝",
    };
    rows.resize(25);
    return rows;
}
