// The terminal's environment: what the console draws on, as the system tells it (its
// size, character set and colours, whether it is ours to draw on) and what is given
// back at the end. Each system fills it in its own terminal.cpp; a recorded terminal,
// for the tests, stays as it is made.
#pragma once

#include <cstdint>

// The least the program's screen needs; a smaller terminal gets plain text.
inline constexpr int usedColumns = 65;
inline constexpr int usedRows = 21;

// How code-page-437 characters reach the terminal: as UTF-8, in 7 bits with the VT100
// line-drawing set for the frame and inverse blanks for blocks, or as they are, on a
// console whose output code page is 437.
enum class Charset : unsigned char { utf8, sevenBit, cp437 };

struct Terminal;

// What only the system can say about its terminal.
struct TerminalKind {
    // Asks again what may have changed: the size after a resize, whether the terminal is
    // ours now, how often it was disturbed.
    void (*follow)(Terminal& terminal);
    // Everything changed on the terminal goes back as it was found: the orderly end.
    void (*giveBack)(Terminal& terminal);
};

struct Terminal {
    const TerminalKind* kind = nullptr;
    std::intptr_t handle = -1; // the system's own: a file descriptor, a console's HANDLE
    bool hasScreen = false;    // a terminal to draw on: no file, pipe or TERM=dumb
    Charset charset = Charset::utf8;
    bool colour = true;          // NO_COLOR is not set
    bool newlineReturns = true;  // a line feed returns to the first column as well
    bool errorsOnScreen = false; // standard error is the same terminal
    int columns = 80;
    int rows = 25;
    bool ours = true; // the program may draw: it is in the foreground
    // Stops, continues and resizes so far: after one the terminal may show anything.
    unsigned disturbances = 0;
    bool modeTaken = false; // its mode was changed for the run, to be given back at the end
    // The locale's character set is UTF-8, once asked.
    bool utf8 = true;
    bool utf8Known = false;
};

// Finds out what descriptor is (a C library descriptor, 1 for standard output): a
// terminal or not, its size, character set and colours, and whether standard error is
// the same terminal.
void openTerminal(Terminal& terminal, int descriptor);
// A terminal of the given kind for the tests, always ours, never disturbed by itself.
void openRecordedTerminal(Terminal& terminal, int columns, int rows, Charset charset, bool colour);
// The locale's character set is UTF-8. Asked of the system only when first needed,
// since reading the locale costs a program that has no terminal more than its work.
bool localeIsUtf8(Terminal& terminal);
// What the system says of its locale.
bool readLocaleIsUtf8();

inline void followTerminal(Terminal& terminal) {
    terminal.kind->follow(terminal);
}
inline void giveTerminalBack(Terminal& terminal) {
    terminal.kind->giveBack(terminal);
}

// Gives back whatever the process changed on its terminals (colours, cursor, the
// keyboard's modes, the code page) for a fatal end: async-signal-safe, and safe on the
// thread of a Windows control handler.
void giveTerminalBackAtOnce();
