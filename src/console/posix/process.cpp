// The process services on POSIX: the fatal signals give the console's terminal back;
// the stop signals give it back before stopping, and continuing takes it again.
#include "console/process.hpp"
#include "base/posix/catch_signal.hpp"
#include "base/posix/default_action.hpp"
#include "base/posix/unique_fd.hpp"
#include "console/posix/terminal_state.hpp"
#include "console/terminal.hpp"
#include "fatal/fatal.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <unistd.h>

namespace {

void onStopSignal(int signalNumber) {
    int savedErrno = errno;
    giveTerminalBackAtOnce();
    takeDefaultAction(signalNumber);
    // Continued: the continue handler has taken the terminal again.
    catchSignal(signalNumber, onStopSignal);
    errno = savedErrno;
}

// The screen is painted again by the console at its next step; the modes the program
// set, such as a key wait's raw mode, are needed back at once.
void onContinue(int) {
    int savedErrno = errno;
    noteDisturbance();
    takeChangedModesAgain();
    errno = savedErrno;
}

void onResize(int) {
    noteDisturbance();
}

// A closed standard descriptor is taken by /dev/null: read-only for standard output,
// so that writing there fails and is reported instead of vanishing.
void occupyClosedStandardDescriptors() {
    // One call asks about all three: a closed one comes back as POLLNVAL.
    pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    if (::poll(standard, 3, 0) <= 0) return;
    for (int fd = 0; fd <= 2; ++fd) {
        if ((standard[fd].revents & POLLNVAL) == 0) continue;
        UniqueFd placeholder(::open("/dev/null", fd == 1 ? O_RDONLY : O_RDWR));
        // Opened at the lowest free descriptor, which is fd once those below are taken:
        // it stays there.
        if (placeholder.get() == fd)
            placeholder.release();
        else if (placeholder)
            ::dup2(placeholder.get(), fd);
    }
}

} // namespace

void startProcessServices() {
    occupyClosedStandardDescriptors();
    catchFatalEnds({giveTerminalBackAtOnce, nullptr, nullptr});
    // Held back while the handlers go in, as the fatal ends' are.
    sigset_t every, before;
    sigfillset(&every);
    ::sigprocmask(SIG_BLOCK, &every, &before);
    for (int signalNumber : {SIGTSTP, SIGTTIN, SIGTTOU})
        catchSignal(signalNumber, onStopSignal);
    catchSignal(SIGCONT, onContinue);
    catchSignal(SIGWINCH, onResize);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}
