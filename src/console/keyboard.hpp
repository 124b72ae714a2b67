// The keyboard: one key per wait, read from the terminal without echo, with the
// terminal's mode given back after every key. Without a terminal, one byte of input.
#pragma once

#include <cstddef>
#include <cstdint>

struct Console;

struct Keyboard {
    std::intptr_t handle = 0;   // where keys come from: the system's descriptor or HANDLE
    bool isTerminal = false;    // a terminal, read in raw mode
    Console* console = nullptr; // painted again when a wait is disturbed
    // The rest of an escape sequence, taken from the terminal with its first code and
    // handed out by the next wait, so that none of it is left for the shell.
    unsigned char rest[16];
    std::size_t restLength = 0;
};

// Keys come from standard input if it is a terminal, else from the controlling terminal
// when standard output is on one; otherwise from standard input, a byte at a time.
void openKeyboard(Keyboard& keyboard, Console& console);

// Waits for one key code and discards it. Ends at once at the end of the input. A
// job in the background stops until it is brought to the foreground, as for any
// read of the terminal.
void waitKey(Keyboard& keyboard);

// How a key's bytes begin: the number of bytes of the first key in bytes[0..count),
// or 0 when it is not complete yet. ESC followed by more is an escape sequence.
std::size_t keyLength(const unsigned char* bytes, std::size_t count);
