// What every system's terminal shares: the recorded terminal of the tests, fixed as it
// is made, and the locale's character set, read once.
#include "console/terminal.hpp"

namespace {

void followNothing(Terminal&) {}
void giveNothingBack(Terminal&) {}

constexpr TerminalKind recorded = {followNothing, giveNothingBack};

} // namespace

void openRecordedTerminal(Terminal& terminal, int columns, int rows, Charset charset, bool colour) {
    terminal.kind = &recorded;
    terminal.hasScreen = true;
    terminal.columns = columns;
    terminal.rows = rows;
    terminal.charset = charset;
    terminal.colour = colour;
}

bool localeIsUtf8(Terminal& terminal) {
    if (!terminal.utf8Known) {
        terminal.utf8 = readLocaleIsUtf8();
        terminal.utf8Known = true;
    }
    return terminal.utf8;
}
