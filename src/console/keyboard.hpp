// The keyboard: one key per wait, read from the terminal without echo, with the
// terminal's mode given back after every key. Keys come from a terminal only, never
// from a pipe or a file; without a terminal a wait ends at once.
#pragma once

#include <cstddef>
#include <cstdint>

struct Console;

struct Keyboard {
    // The terminal keys come from: the system's descriptor or HANDLE, or -1 for none.
    std::intptr_t handle = -1;
    bool utf8 = true;           // the terminal sends UTF-8: one character is one key
    Console* console = nullptr; // painted again when a wait is disturbed
    // The rest of a key of two codes, taken from the terminal with its first code and
    // handed out by the next wait, so that none of it is left for the shell.
    unsigned char rest[16];
    std::size_t restLength = 0;
};

// Keys come from standard input if it is a terminal, else from the controlling
// terminal, as a pager reads them. Standard input is never read otherwise.
void openKeyboard(Keyboard& keyboard, Console& console);

// A job in the background stops here until it is brought to the foreground, as a read
// of the terminal would make it, so that nothing is drawn for the keys before then.
// Returns at once without a terminal, or where stops are ignored.
void takeKeyboard(Keyboard& keyboard);

// Waits for one key code and discards it; at once without a terminal.
void waitKey(Keyboard& keyboard);

// How a key's bytes begin: the number of bytes of the first key in bytes[0..count),
// or 0 when it is not complete yet. ESC followed by more is an escape sequence; with
// utf8 a character of UTF-8 is one key, else every byte is.
std::size_t keyLength(const unsigned char* bytes, std::size_t count, bool utf8);
