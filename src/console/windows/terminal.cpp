// The terminal on Windows: the Win32 console, whose model is the PC text screen's:
// cells with one attribute, a cursor, code page 437. Text is gathered in the console's
// buffer and written with WriteConsoleA; a move, a colour or the cursor's shape first
// writes out what is gathered. A recorded console, in the tests, speaks VT instead.
#include "console/terminal.hpp"
#include "console/process.hpp"
#include "console/vt.hpp"
#include "console/windows/console_state.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <io.h>
#include <windows.h>

namespace {

HANDLE handleOf(const Console& console) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(console.fd));
}

// Where the window stands in the screen buffer, which may be taller than the window;
// asked again after a line feed, when the window may have followed the cursor.
SHORT windowTop = 0;
bool windowMayHaveMoved = false;

bool readWindow(const Console& console, CONSOLE_SCREEN_BUFFER_INFO& info) {
    return GetConsoleScreenBufferInfo(handleOf(console), &info) != 0;
}

int errnoOfWrite(DWORD error) {
    switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
        return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    default:
        return EIO;
    }
}

// The model's normal attribute is the one the console had; other colours keep its
// background where they set none.
WORD attributeOf(unsigned style) {
    WORD found = foundConsole().attribute;
    auto attribute = static_cast<WORD>(style & 0xFF);
    if (attribute == 0x07) return found;
    if ((attribute & 0x70) == 0) attribute = static_cast<WORD>(attribute | (found & 0x70));
    return attribute;
}

void writeGathered(Console& console) {
    if (console.used == 0) return;
    const char* bytes = console.buffer;
    DWORD left = static_cast<DWORD>(console.used);
    console.bytesSent += console.used;
    console.used = 0;
    if (console.broken) return;
    HANDLE handle = handleOf(console);
    while (left > 0) {
        DWORD done = 0;
        BOOL written = console.hasScreen ? WriteConsoleA(handle, bytes, left, &done, nullptr)
                                         : WriteFile(handle, bytes, left, &done, nullptr);
        if (!written || done == 0) {
            console.broken = true;
            console.writeError = errnoOfWrite(GetLastError());
            return;
        }
        bytes += done;
        left -= done;
    }
}

bool hasLineFeed(std::string_view bytes) {
    return bytes.find('\n') != std::string_view::npos;
}

// Text that is no code page 437, such as a name in UTF-8, is written as what it says.
bool writeWide(Console& console, std::string_view bytes) {
    wchar_t wide[2048];
    int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                    static_cast<int>(bytes.size()), wide, 2048);
    if (count <= 0) return false;
    writeGathered(console);
    DWORD done = 0;
    WriteConsoleW(handleOf(console), wide, static_cast<DWORD>(count), &done, nullptr);
    return true;
}

} // namespace

bool readLocaleIsUtf8() {
    return true; // the arguments, and so every name, arrive in UTF-8
}

void openTerminal(Console& console, int fd) {
    console.fd = fd;
    const char* noColour = std::getenv("NO_COLOR");
    console.colour = noColour == nullptr || noColour[0] == '\0';
    DWORD mode = 0;
    HANDLE handle = handleOf(console);
    console.hasScreen = handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
    if (!console.hasScreen) return;
    FoundConsole found;
    found.output = handle;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (readWindow(console, info)) found.attribute = static_cast<WORD>(info.wAttributes & 0x7F);
    found.outputCodePage = GetConsoleOutputCP();
    GetConsoleCursorInfo(handle, &found.cursor);
    watchConsole(found);
    SetConsoleOutputCP(437);
    console.charset = Charset::cp437;
    DWORD errorMode = 0;
    console.errorsOnScreen = GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &errorMode) != 0;
    console.newlineReturns = true;
    readTerminalSize(console);
}

void readTerminalSize(Console& console) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (console.sink != nullptr || !readWindow(console, info)) return;
    console.terminalColumns = info.srWindow.Right - info.srWindow.Left + 1;
    console.terminalRows = info.srWindow.Bottom - info.srWindow.Top + 1;
    windowTop = info.srWindow.Top;
    windowMayHaveMoved = false;
}

bool terminalIsOurs(const Console&) {
    return true; // a console has no background jobs
}

Glyph glyphFor(const Console& console, unsigned char cp437) {
    if (console.sink != nullptr || console.charset != Charset::cp437)
        return vtGlyph(console, cp437);
    static constexpr auto bytes = [] {
        std::array<char, 256> all{};
        for (int value = 0; value < 256; ++value)
            all[static_cast<std::size_t>(value)] = static_cast<char>(value);
        return all;
    }();
    return {{&bytes[cp437], 1}};
}

void sendClear(Console& console) {
    if (console.sink != nullptr) return vtClear(console);
    writeGathered(console);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!readWindow(console, info)) return;
    windowTop = info.srWindow.Top;
    windowMayHaveMoved = false;
    COORD home{info.srWindow.Left, info.srWindow.Top};
    DWORD cells = static_cast<DWORD>(info.dwSize.X) *
                  static_cast<DWORD>(info.srWindow.Bottom - info.srWindow.Top + 1);
    DWORD done = 0;
    FillConsoleOutputCharacterA(handleOf(console), ' ', cells, {0, info.srWindow.Top}, &done);
    FillConsoleOutputAttribute(handleOf(console), attributeOf(console.sentStyle), cells,
                               {0, info.srWindow.Top}, &done);
    SetConsoleCursorPosition(handleOf(console), home);
}

void sendMove(Console& console, int column, int row) {
    if (console.sink != nullptr) return vtMove(console, column, row);
    writeGathered(console);
    if (windowMayHaveMoved) readTerminalSize(console);
    SetConsoleCursorPosition(handleOf(console), {static_cast<SHORT>(column - 1),
                                                 static_cast<SHORT>(windowTop + row - 1)});
}

void sendStyle(Console& console, unsigned style) {
    if (console.sink != nullptr) return vtStyle(console, style);
    writeGathered(console);
    SetConsoleTextAttribute(handleOf(console), attributeOf(style));
}

void sendGlyph(Console& console, const Glyph& glyph) {
    if (console.sink != nullptr) return vtGlyphOut(console, glyph);
    vtAppend(console, glyph.bytes);
}

void sendText(Console& console, std::string_view bytes) {
    if (console.sink != nullptr) return vtText(console, bytes);
    windowMayHaveMoved = windowMayHaveMoved || hasLineFeed(bytes);
    bool beyondAscii = false;
    for (char c : bytes)
        beyondAscii = beyondAscii || static_cast<unsigned char>(c) >= 0x80;
    if (console.hasScreen && beyondAscii && writeWide(console, bytes)) return;
    vtAppend(console, bytes);
}

void sendCursorShape(Console& console, CursorShape shape) {
    if (console.sink != nullptr) return vtCursorShape(console, shape);
    writeGathered(console);
    CONSOLE_CURSOR_INFO cursor = foundConsole().cursor;
    if (cursor.dwSize == 0) cursor.dwSize = 25;
    cursor.bVisible = shape == CursorShape::hidden ? FALSE : TRUE;
    SetConsoleCursorInfo(handleOf(console), &cursor);
}

void sendBell(Console& console) {
    if (console.sink != nullptr) return vtBell(console);
    vtAppend(console, "\a");
}

void endLineDrawing(Console& console) {
    if (console.sink != nullptr) vtEndLineDrawing(console);
}

void writeOut(Console& console) {
    if (vtDeliverToSink(console)) return;
    writeGathered(console);
}

void writeErrorLine(std::string_view line) {
    writeToStandardError(line.data(), line.size());
}
