// Keys on POSIX, from a terminal in raw mode: no echo, no line editing, no signal keys,
// so that Ctrl-C is a key. Only the bytes of the key being read are taken from the terminal;
// keys typed ahead stay there for the next wait. Standard input is read only when it is
// the terminal.
#include "console/keyboard.hpp"

#include "base/posix/unique_fd.hpp"
#include "console/console.hpp"
#include "console/posix/terminal_state.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr unsigned char escape = 0x1B;
// How long the rest of an escape sequence may take to arrive after its ESC.
constexpr int sequenceWaitMs = 50;

bool readByte(int fd, unsigned char& byte) {
    for (;;) {
        ssize_t got = ::read(fd, &byte, 1);
        if (got == 1) return true;
        if (got < 0 && errno == EINTR) continue;
        return false; // end of input or an error: the wait is over
    }
}

bool byteArrives(int fd) {
    pollfd waiting{fd, POLLIN, 0};
    for (;;) {
        int ready = ::poll(&waiting, 1, sequenceWaitMs);
        if (ready >= 0) return ready == 1;
        if (errno != EINTR) return false;
    }
}

// Reads one whole key from a terminal in raw mode into key; returns its length.
std::size_t readKey(int fd, bool utf8, unsigned char* key, std::size_t capacity) {
    std::size_t length = 0;
    if (!readByte(fd, key[0])) return 0;
    length = 1;
    while (keyLength(key, length, utf8) == 0 && length < capacity && byteArrives(fd) &&
           readByte(fd, key[length]))
        ++length;
    // A broken sequence shows its end only with the byte after it: that byte was read
    // with it and goes with it, so nothing taken from the terminal is dropped.
    return length;
}

// Waits in raw mode until a byte is there; false when a signal came first.
bool waitInRawMode(int fd, const termios& normal) {
    termios raw = normal;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    noteChangedMode(ModeOwner::keyboard, fd, normal, raw);
    // TCSANOW keeps what was typed ahead; TCSAFLUSH would throw it away.
    ::tcsetattr(fd, TCSANOW, &raw);
    pollfd waiting{fd, POLLIN, 0};
    int ready = ::poll(&waiting, 1, -1);
    if (ready < 0 && errno == EINTR) {
        ::tcsetattr(fd, TCSANOW, &normal);
        forgetChangedMode(ModeOwner::keyboard);
        return false;
    }
    return true;
}

} // namespace

void openKeyboard(Keyboard& keyboard, Console& console) {
    keyboard.restLength = 0;
    keyboard.console = &console;
    keyboard.utf8 = localeIsUtf8(console.terminal);
    keyboard.handle = -1;
    if (::isatty(STDIN_FILENO) == 1) {
        keyboard.handle = STDIN_FILENO;
        return;
    }
    // Kept open for the rest of the process, once it is known to be a terminal.
    UniqueFd terminal(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (terminal && ::isatty(terminal.get()) == 1) keyboard.handle = terminal.release();
}

void takeKeyboard(Keyboard& keyboard) {
    int fd = static_cast<int>(keyboard.handle);
    if (fd >= 0 && !inForeground(fd)) ::kill(0, SIGTTIN);
}

void waitKey(Keyboard& keyboard) {
    if (keyboard.restLength > 0) {
        keyboard.restLength = 0; // the second code of an escape sequence
        return;
    }
    int fd = static_cast<int>(keyboard.handle);
    if (fd < 0) return;
    unsigned char ignored;
    termios normal{};
    for (;;) {
        // Only the foreground job may take the keyboard; a stop waits for it, and where
        // stops are ignored the read fails as the system makes it.
        takeKeyboard(keyboard);
        if (!inForeground(fd) || ::tcgetattr(fd, &normal) != 0) {
            readByte(fd, ignored);
            return;
        }
        // Stopped and continued, or resized: the page is painted again first.
        if (keyboard.console != nullptr) {
            refreshConsole(*keyboard.console);
            flushConsole(*keyboard.console);
        }
        if (waitInRawMode(fd, normal)) break;
    }
    unsigned char key[1 + sizeof keyboard.rest];
    std::size_t length = readKey(fd, keyboard.utf8, key, sizeof key);
    ::tcsetattr(fd, TCSANOW, &normal);
    forgetChangedMode(ModeOwner::keyboard);
    if (length > 1 && key[0] == escape) {
        std::memcpy(keyboard.rest, key + 1, length - 1);
        keyboard.restLength = length - 1;
    }
}
