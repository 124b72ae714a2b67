// The terminal on a POSIX file descriptor: whether it is one, its size, the locale's
// character set, NO_COLOR, whether our process group is in its foreground, and its
// echo, which is off while the program draws there.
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

// The device a terminal's descriptor leads to. A descriptor opened through /dev/tty
// has that node's own device number; the system knows which terminal is behind it.
bool sameDevice(int a, int b) {
#if defined(TIOCGDEV)
    unsigned first = 0;
    unsigned second = 0;
    if (::ioctl(a, TIOCGDEV, &first) == 0 && ::ioctl(b, TIOCGDEV, &second) == 0)
        return first == second;
#endif
    struct stat firstNode {};
    struct stat secondNode {};
    return ::fstat(a, &firstNode) == 0 && ::fstat(b, &secondNode) == 0 &&
           firstNode.st_rdev == secondNode.st_rdev;
}

// One terminal, whatever the nodes they were opened by: the same device, or both the
// controlling terminal of our session.
bool sameTerminal(int a, int b) {
    if (::isatty(b) != 1) return false;
    if (sameDevice(a, b)) return true;
    pid_t session = ::getsid(0);
    return session >= 0 && ::tcgetsid(a) == session && ::tcgetsid(b) == session;
}

void readSize(Terminal& terminal) {
    winsize size{};
    if (::ioctl(static_cast<int>(terminal.handle), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
        size.ws_row > 0) {
        terminal.columns = size.ws_col;
        terminal.rows = size.ws_row;
    }
}

// Keys typed during the run are not echoed, so that they neither show nor move the
// screen; they stay in the terminal's input for whoever reads it next, the shell after
// the program. Taken in the foreground only: from the background the mode belongs to
// the job that has the terminal, and setting it would stop the program.
void takeMode(Terminal& terminal) {
    int fd = static_cast<int>(terminal.handle);
    terminal.modeTaken = true;
    termios found{};
    if (::tcgetattr(fd, &found) != 0) return;
    termios quiet = found;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    noteChangedMode(ModeOwner::screen, fd, found, quiet);
    ::tcsetattr(fd, TCSANOW, &quiet);
}

void follow(Terminal& terminal) {
    unsigned now = terminalDisturbances();
    if (now != terminal.disturbances) {
        terminal.disturbances = now;
        readSize(terminal);
    }
    terminal.ours = inForeground(static_cast<int>(terminal.handle));
    if (terminal.ours && !terminal.modeTaken) takeMode(terminal);
}

void giveBack(Terminal& terminal) {
    if (!terminal.modeTaken) return;
    giveChangedModeBack(ModeOwner::screen);
    terminal.modeTaken = false;
}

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
