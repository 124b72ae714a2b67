// Where the console's bytes go, and how each primitive of the screen is said there: a
// small table of operations chosen when the console opens. VT escape sequences on a
// descriptor, the Win32 console and the tests' recorder are all the same to the screen.
#pragma once

#include "base/result.hpp"
#include "console/terminal.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class CursorShape : unsigned char { unknown, hidden, normal };

// What one code-page-437 character needs on a terminal of a character set.
struct Glyph {
    std::string_view bytes;
    bool lineDrawing = false; // in the terminal's line-drawing set
    bool inverse = false;     // a blank in inverse video
};
Glyph glyphFor(Charset charset, unsigned char cp437);

// A style is a PC text attribute, with inverseStyle for inverse video.
inline constexpr unsigned inverseStyle = 0x100;

struct Output;

struct OutputOperations {
    void (*clear)(Output& output); // blank in the style sent last, the cursor home
    void (*move)(Output& output, int column, int row);
    void (*style)(Output& output, unsigned style);
    void (*glyph)(Output& output, const Glyph& glyph);
    void (*text)(Output& output, std::string_view bytes); // in the usual character set
    void (*cursorShape)(Output& output, CursorShape shape);
    void (*bell)(Output& output);
    // Back to the usual character set, where the line-drawing set was in use.
    void (*endLineDrawing)(Output& output);
    // The terminal may have been set to anything: nothing of its state is assumed.
    void (*forget)(Output& output);
    // Writes what was gathered where the output goes.
    void (*write)(Output& output, const char* bytes, std::size_t count);
    // A step of drawing is over and what it drew stands whole: another may use the
    // terminal now.
    void (*done)(Output& output);
};

struct Output {
    const OutputOperations* operations = nullptr;
    std::intptr_t handle = -1; // the system's own: a file descriptor, a console's HANDLE
    // A recorded output's bytes go to receive, with context.
    void (*receive)(void* context, const char* bytes, std::size_t count) = nullptr;
    void* context = nullptr;
    bool lineDrawing = false; // a VT terminal draws with its line-drawing set
    unsigned style = 0x07;    // the style sent last
    // The screen's first row in a console buffer taller than its window, and whether a
    // line feed may have scrolled the window since it was asked.
    int topRow = 0;
    bool topMayHaveMoved = false;
    Result writing; // the first failed write; after it, output is dropped
    std::uint64_t bytesSent = 0;
    char buffer[8192];
    std::size_t used = 0;
};

// Opens the output the system gives the terminal: escape sequences or plain bytes on
// a descriptor, the Win32 console, or a file or pipe on Windows.
void openSystemOutput(Output& output, const Terminal& terminal);
// An output whose bytes, VT escape sequences and UTF-8 or 7 bits, go to receive: the
// tests' terminals play them.
void openRecordedOutput(Output& output, void (*receive)(void*, const char*, std::size_t),
                        void* context);

// Into the buffer, which is written out when full.
void gather(Output& output, const char* bytes, std::size_t count);
void gather(Output& output, std::string_view bytes);
// Everything gathered goes out.
void writeOut(Output& output);
// Everything gathered goes out and the step of drawing is over.
void finishStep(Output& output);
