// The output on Windows: on a console, text is gathered in the buffer and written with
// WriteConsoleA, and a move, a colour or the cursor's shape first writes out what is
// gathered; to a file or a pipe, the bytes go with WriteFile.
#include "console/output.hpp"

#include "base/windows/errors.hpp"
#include "console/windows/console_state.hpp"

#include <cerrno>
#include <windows.h>

namespace {

HANDLE handleOf(const Output& output) {
    return reinterpret_cast<HANDLE>(output.handle);
}

// Where the window stands in the screen buffer, which may be taller than the window;
// asked again after a line feed, when the window may have followed the cursor.
bool readWindow(Output& output, CONSOLE_SCREEN_BUFFER_INFO& info) {
    if (!GetConsoleScreenBufferInfo(handleOf(output), &info)) return false;
    output.topRow = info.srWindow.Top;
    output.topMayHaveMoved = false;
    return true;
}

// The model's normal attribute is the one the console had; other colours keep its
// background, bright or not, where they set none.
WORD attributeOf(unsigned style) {
    WORD found = foundConsole().attribute;
    auto attribute = static_cast<WORD>(style & 0xFF);
    if (attribute == 0x07) return found;
    if ((attribute & 0xF0) == 0) attribute = static_cast<WORD>(attribute | (found & 0xF0));
    return attribute;
}

void writeBytes(Output& output, const char* bytes, std::size_t count, bool console) {
    if (console) holdConsole();
    HANDLE handle = handleOf(output);
    auto left = static_cast<DWORD>(count);
    while (left > 0) {
        DWORD done = 0;
        BOOL written = console ? WriteConsoleA(handle, bytes, left, &done, nullptr)
                               : WriteFile(handle, bytes, left, &done, nullptr);
        if (!written || done == 0) {
            output.writing = lastFailure();
            return;
        }
        bytes += done;
        left -= done;
    }
}

void writeToConsole(Output& output, const char* bytes, std::size_t count) {
    writeBytes(output, bytes, count, true);
}

void writeToFile(Output& output, const char* bytes, std::size_t count) {
    writeBytes(output, bytes, count, false);
}

bool hasLineFeed(std::string_view bytes) {
    return bytes.find('\n') != std::string_view::npos;
}

// Text that is no code page 437, such as a name in UTF-8, is written as what it says.
bool writeWide(Output& output, std::string_view bytes) {
    wchar_t wide[2048];
    int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                    static_cast<int>(bytes.size()), wide, 2048);
    if (count <= 0) return false;
    writeOut(output);
    holdConsole();
    DWORD done = 0;
    WriteConsoleW(handleOf(output), wide, static_cast<DWORD>(count), &done, nullptr);
    return true;
}

void clear(Output& output) {
    writeOut(output);
    holdConsole();
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!readWindow(output, info)) return;
    COORD home{info.srWindow.Left, info.srWindow.Top};
    DWORD cells = static_cast<DWORD>(info.dwSize.X) *
                  static_cast<DWORD>(info.srWindow.Bottom - info.srWindow.Top + 1);
    DWORD done = 0;
    FillConsoleOutputCharacterA(handleOf(output), ' ', cells, {0, info.srWindow.Top}, &done);
    FillConsoleOutputAttribute(handleOf(output), attributeOf(output.style), cells,
                               {0, info.srWindow.Top}, &done);
    SetConsoleCursorPosition(handleOf(output), home);
}

void move(Output& output, int column, int row) {
    writeOut(output);
    holdConsole();
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (output.topMayHaveMoved) readWindow(output, info);
    SetConsoleCursorPosition(handleOf(output), {static_cast<SHORT>(column - 1),
                                                static_cast<SHORT>(output.topRow + row - 1)});
}

void style(Output& output, unsigned style) {
    writeOut(output);
    holdConsole();
    SetConsoleTextAttribute(handleOf(output), attributeOf(style));
    output.style = style;
}

void glyph(Output& output, const Glyph& glyph) {
    gather(output, glyph.bytes);
}

void text(Output& output, std::string_view bytes) {
    output.topMayHaveMoved = output.topMayHaveMoved || hasLineFeed(bytes);
    bool beyondAscii = false;
    for (char c : bytes)
        beyondAscii = beyondAscii || static_cast<unsigned char>(c) >= 0x80;
    if (beyondAscii && writeWide(output, bytes)) return;
    gather(output, bytes);
}

void cursorShape(Output& output, CursorShape shape) {
    writeOut(output);
    holdConsole();
    CONSOLE_CURSOR_INFO cursor = foundConsole().cursor;
    if (cursor.dwSize == 0) cursor.dwSize = 25;
    cursor.bVisible = shape == CursorShape::hidden ? FALSE : TRUE;
    SetConsoleCursorInfo(handleOf(output), &cursor);
}

void bell(Output& output) {
    gather(output, "\a");
}

void nothing(Output&) {}

// What the step drew stands whole: the control handler may give the console back now.
void stepDone(Output&) {
    releaseConsole();
}

constexpr OutputOperations onConsole = {.clear = clear,
                                        .move = move,
                                        .style = style,
                                        .glyph = glyph,
                                        .text = text,
                                        .cursorShape = cursorShape,
                                        .bell = bell,
                                        .endLineDrawing = nothing,
                                        .forget = nothing,
                                        .write = writeToConsole,
                                        .done = stepDone};

// Without a console only plain text is written; the screen's operations never come.
void plainText(Output& output, std::string_view bytes) {
    gather(output, bytes);
}
void noMove(Output&, int, int) {}
void noStyle(Output&, unsigned) {}
void noShape(Output&, CursorShape) {}

constexpr OutputOperations toFile = {.clear = nothing,
                                     .move = noMove,
                                     .style = noStyle,
                                     .glyph = glyph,
                                     .text = plainText,
                                     .cursorShape = noShape,
                                     .bell = bell,
                                     .endLineDrawing = nothing,
                                     .forget = nothing,
                                     .write = writeToFile,
                                     .done = nothing};

} // namespace

void openSystemOutput(Output& output, const Terminal& terminal) {
    output.operations = terminal.hasScreen ? &onConsole : &toFile;
    output.handle = terminal.handle;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (terminal.hasScreen) readWindow(output, info);
}
