// The terminal on a POSIX file descriptor: VT sequences, a buffer written out at
// each flush, the locale's character set and the foreground process group.
#include "console/terminal.hpp"

#include "console/cp437.hpp"
#include "console/process.hpp"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Copies the bytes in pieces and writes the buffer out only when it is full, so a text may be
// longer than the buffer. The loop relies on writeOut emptying the buffer even after the output
// has failed; otherwise room would stay 0 and it would never end.
void send(Console& console, const char* bytes, std::size_t count) {
    while (count > 0) {
        if (console.used == sizeof console.buffer) writeOut(console);
        std::size_t room = sizeof console.buffer - console.used;
        std::size_t piece = count < room ? count : room;
        std::memcpy(console.buffer + console.used, bytes, piece);
        console.used += piece;
        bytes += piece;
        count -= piece;
    }
}

void send(Console& console, std::string_view text) {
    send(console, text.data(), text.size());
}

// Returns the position after the last digit and adds no terminating zero. Digits arise lowest
// first, so they are collected and copied backwards; the do loop makes 0 print as one digit. The
// value must not be negative.
char* putNumber(char* out, int value) {
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0)
        *out++ = digits[--count];
    return out;
}

bool sameTerminal(int a, int b) {
    // Only b is tested with isatty, because openTerminal has already tested the descriptor it
    // passes as a. Equal st_rdev means the same device, even if the two descriptors were opened
    // separately.
    struct stat first {};
    struct stat second {};
    return ::isatty(b) == 1 && ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 &&
           first.st_rdev == second.st_rdev;
}

} // namespace

bool readLocaleIsUtf8() {
    // A program starts in the "C" locale, so nl_langinfo reports the user's character set only
    // after this call.
    std::setlocale(LC_CTYPE, "");
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset != nullptr &&
           (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

void openTerminal(Console& console, int fd) {
    console.fd = fd;
    const char* noColour = std::getenv("NO_COLOR");
    console.colour = noColour == nullptr || noColour[0] == '\0';
    const char* term = std::getenv("TERM");
    // An unset TERM still counts as a screen; only "dumb" rules one out.
    console.hasScreen = ::isatty(fd) == 1 && !(term != nullptr && std::strcmp(term, "dumb") == 0);
    if (!console.hasScreen) return;
    console.charset = localeIsUtf8(console) ? Charset::utf8 : Charset::sevenBit;
    console.errorsOnScreen = sameTerminal(fd, STDERR_FILENO);
    termios mode{};
    // ONLCR has an effect only while OPOST is on, so a line feed returns the carriage only with
    // both.
    if (::tcgetattr(fd, &mode) == 0)
        console.newlineReturns = (mode.c_oflag & OPOST) != 0 && (mode.c_oflag & ONLCR) != 0;
    readTerminalSize(console);
    console.seenDisturbance = terminalDisturbances();
    watchTerminal(fd);
}

void readTerminalSize(Console& console) {
    winsize size{};
    // A size of 0 means the terminal doesn't know it, so the earlier columns and rows stay, as
    // they do for a console with a sink.
    if (console.sink == nullptr && ::ioctl(console.fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
        size.ws_row > 0) {
        console.terminalColumns = size.ws_col;
        console.terminalRows = size.ws_row;
    }
}

bool terminalIsOurs(const Console& console) {
    return console.sink != nullptr || inForeground(console.fd);
}

Glyph glyphFor(const Console& console, unsigned char cp437) {
    if (console.charset == Charset::utf8) return {cp437ToUtf8(cp437)};
    SevenBitGlyph glyph = cp437ToSevenBit(cp437);
    return {glyph.byte, glyph.kind == SevenBitKind::lineDrawing, glyph.kind == SevenBitKind::block};
}

void sendClear(Console& console) {
    endLineDrawing(console);
    send(console, "\x1b[H\x1b[2J");
}

void sendMove(Console& console, int column, int row) {
    // The longest case fills the array exactly: 2 bytes of prefix, two numbers of 10 digits, the
    // semicolon and the H. The length is passed along, so no terminator is needed.
    char sequence[24] = "\x1b[";
    char* out = putNumber(sequence + 2, row);
    *out++ = ';';
    out = putNumber(out, column);
    *out++ = 'H';
    send(console, sequence, static_cast<std::size_t>(out - sequence));
}

void sendStyle(Console& console, unsigned style) {
    // PC colour numbers in the order of the ANSI ones.
    static constexpr int ansiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // The leading 0 resets everything, so each sequence is complete whatever style came before,
    // and foreground 7 and background 0 are left to the terminal's defaults. Style 0x1E has
    // foreground 14 and background 1, which gives 90 + 3 and 40 + 4: "\x1b[0;93;44m".
    char sequence[32] = "\x1b[0";
    char* out = sequence + 3;
    int foreground = static_cast<int>(style & 0x0F);
    int background = static_cast<int>((style >> 4) & 0x07);
    if (foreground != 7) {
        *out++ = ';';
        out = putNumber(out, foreground < 8 ? 30 + ansiOrder[foreground]
                                            : 90 + ansiOrder[foreground - 8]);
    }
    if (background != 0) {
        *out++ = ';';
        out = putNumber(out, 40 + ansiOrder[background]);
    }
    if ((style & 0x80) != 0) {
        *out++ = ';';
        *out++ = '5';
    }
    if ((style & inverseStyle) != 0) {
        *out++ = ';';
        *out++ = '7';
    }
    *out++ = 'm';
    send(console, sequence, static_cast<std::size_t>(out - sequence));
}

void sendGlyph(Console& console, const Glyph& glyph) {
    // The set stays switched on between glyphs, so a run of lines costs one switch, and a single
    // byte below 0x5F, such as a space, doesn't interrupt it.
    if (glyph.lineDrawing && !console.sentGraphics) {
        send(console, "\x1b(0");
        console.sentGraphics = true;
    }
    // The line-drawing set changes only the bytes from 0x5F up.
    if (!glyph.lineDrawing && console.sentGraphics &&
        (glyph.bytes.size() != 1 || glyph.bytes[0] >= 0x5F))
        endLineDrawing(console);
    send(console, glyph.bytes);
}

void sendText(Console& console, std::string_view bytes) {
    endLineDrawing(console);
    send(console, bytes);
}

void sendCursorShape(Console& console, CursorShape shape) {
    send(console, shape == CursorShape::hidden ? "\x1b[?25l" : "\x1b[?25h");
}

void sendBell(Console& console) {
    send(console, "\a");
}

void endLineDrawing(Console& console) {
    if (!console.sentGraphics) return;
    send(console, "\x1b(B");
    console.sentGraphics = false;
}

void writeOut(Console& console) {
    if (console.used == 0) return;
    const char* bytes = console.buffer;
    std::size_t left = console.used;
    // Emptied before the output is tried, so bytes that a broken output can't take are dropped and
    // still counted in bytesSent.
    console.used = 0;
    console.bytesSent += left;
    if (console.broken) return;
    if (console.sink != nullptr) {
        console.sink(console.sinkContext, bytes, left);
        return;
    }
    while (left > 0) {
        ssize_t done = ::write(console.fd, bytes, left);
        if (done < 0 && errno == EINTR) continue;
        // The first failure is kept in writeError and ends all further writing; a write of 0 bytes
        // sets no errno, so it is recorded as EIO.
        if (done <= 0) {
            console.broken = true;
            console.writeError = done < 0 ? errno : EIO;
            return;
        }
        bytes += done;
        left -= static_cast<std::size_t>(done);
    }
}

void writeErrorLine(std::string_view line) {
    writeToStandardError(line.data(), line.size());
}
