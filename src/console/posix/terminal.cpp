// The terminal on a POSIX file descriptor: VT sequences, a buffer written out at each
// flush, the locale's character set and the foreground process group.
#include "console/terminal.hpp"
#include "console/posix/terminal_state.hpp"
#include "console/process.hpp"
#include "console/vt.hpp"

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

bool sameTerminal(int a, int b) {
    struct stat first {};
    struct stat second {};
    return ::isatty(b) == 1 && ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 &&
           first.st_rdev == second.st_rdev;
}

} // namespace

bool readLocaleIsUtf8() {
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
    console.hasScreen = ::isatty(fd) == 1 && !(term != nullptr && std::strcmp(term, "dumb") == 0);
    if (!console.hasScreen) return;
    console.charset = localeIsUtf8(console) ? Charset::utf8 : Charset::sevenBit;
    console.errorsOnScreen = sameTerminal(fd, STDERR_FILENO);
    termios mode{};
    if (::tcgetattr(fd, &mode) == 0)
        console.newlineReturns = (mode.c_oflag & OPOST) != 0 && (mode.c_oflag & ONLCR) != 0;
    readTerminalSize(console);
    console.seenDisturbance = terminalDisturbances();
    watchTerminal(fd);
}

void readTerminalSize(Console& console) {
    winsize size{};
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
    return vtGlyph(console, cp437);
}

void sendClear(Console& console) {
    vtClear(console);
}

void sendMove(Console& console, int column, int row) {
    vtMove(console, column, row);
}

void sendStyle(Console& console, unsigned style) {
    vtStyle(console, style);
}

void sendGlyph(Console& console, const Glyph& glyph) {
    vtGlyphOut(console, glyph);
}

void sendText(Console& console, std::string_view bytes) {
    vtText(console, bytes);
}

void sendCursorShape(Console& console, CursorShape shape) {
    vtCursorShape(console, shape);
}

void sendBell(Console& console) {
    vtBell(console);
}

void endLineDrawing(Console& console) {
    vtEndLineDrawing(console);
}

void writeOut(Console& console) {
    if (vtDeliverToSink(console) || console.used == 0) return;
    const char* bytes = console.buffer;
    std::size_t left = console.used;
    console.used = 0;
    console.bytesSent += left;
    if (console.broken) return;
    while (left > 0) {
        ssize_t done = ::write(console.fd, bytes, left);
        if (done < 0 && errno == EINTR) continue;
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
