// The terminal on a POSIX file descriptor: whether it is one, its size, the locale's
// character set, NO_COLOR, and whether our process group is in its foreground.
#include "console/terminal.hpp"

#include "console/posix/terminal_state.hpp"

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

void readSize(Terminal& terminal) {
    winsize size{};
    if (::ioctl(static_cast<int>(terminal.handle), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
        size.ws_row > 0) {
        terminal.columns = size.ws_col;
        terminal.rows = size.ws_row;
    }
}

void follow(Terminal& terminal) {
    unsigned now = terminalDisturbances();
    if (now != terminal.disturbances) {
        terminal.disturbances = now;
        readSize(terminal);
    }
    terminal.ours = inForeground(static_cast<int>(terminal.handle));
}

void giveBack(Terminal&) {}

constexpr TerminalKind onDescriptor = {follow, giveBack};

} // namespace

bool readLocaleIsUtf8() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset != nullptr &&
           (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

void openTerminal(Terminal& terminal, int descriptor) {
    terminal.kind = &onDescriptor;
    terminal.handle = descriptor;
    const char* noColour = std::getenv("NO_COLOR");
    terminal.colour = noColour == nullptr || noColour[0] == '\0';
    const char* term = std::getenv("TERM");
    terminal.hasScreen =
        ::isatty(descriptor) == 1 && !(term != nullptr && std::strcmp(term, "dumb") == 0);
    if (!terminal.hasScreen) return;
    terminal.charset = localeIsUtf8(terminal) ? Charset::utf8 : Charset::sevenBit;
    terminal.errorsOnScreen = sameTerminal(descriptor, STDERR_FILENO);
    termios mode{};
    if (::tcgetattr(descriptor, &mode) == 0)
        terminal.newlineReturns = (mode.c_oflag & OPOST) != 0 && (mode.c_oflag & ONLCR) != 0;
    readSize(terminal);
    terminal.disturbances = terminalDisturbances();
    watchTerminal(descriptor);
}
