// Driving tmux from the tests through its command line.
#include "tmux_pane.hpp"

#include "processes.hpp"
#include "screen_grid.hpp"

#include "base/posix/unique_fd.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {
std::atomic<int> paneCount{0};
std::atomic<int> markCount{0};
} // namespace

std::string shellQuote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string TmuxPane::tmux(const std::string& arguments) const {
    // -u: the pane's characters come back as UTF-8 whatever the tests' own locale.
    std::string command = "env -u TMUX tmux -u -L " + socket_ + " " + arguments + " 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run tmux");
    std::string out;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        out.append(chunk, got);
    ::pclose(pipe);
    return out;
}

TmuxPane::TmuxPane(const std::string& command, const std::string& folder,
                   const std::string& afterwards, int columns, int rows)
    : rows_(rows) {
    const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
    socket_ = "tabulose-test-" + std::to_string(::getpid()) + "-" + std::to_string(paneCount++);
    std::string config = folder + "/.tmux-" + socket_ + ".conf";
    statusFile_ = folder + "/.status-" + socket_;
    std::ofstream(config) << "set -g status off\n"
                             "set -g default-terminal screen\n"
                             "set -g default-size " +
                                 size + "\n";
    // The traps keep the shell alive when a key or signal ends the command; the
    // command itself starts with the default actions, as handlers do not survive exec.
    // The shell ends by reading the terminal, so that it goes with a killed pane.
    // A UTF-8 locale unless the command sets another.
    std::string wrapped = "trap : INT TERM HUP QUIT; export LC_ALL=C.UTF-8; " + command +
                          "; status=$?; " + afterwards + "; echo $status >" +
                          shellQuote(statusFile_) + "; exec cat >/dev/null";
    tmux("-f " + shellQuote(config) + " new-session -d -x " + std::to_string(columns) + " -y " +
         std::to_string(rows) + " -c " + shellQuote(folder) + " " + shellQuote(wrapped));
    shell_ = std::atoi(format("pane_pid").c_str());
}

// Only an allocation could throw here, and a test out of memory may end at once.
TmuxPane::~TmuxPane() { // NOLINT(bugprone-exception-escape)
    tmux("kill-server");
    // The shell outlives the hangup by its last lines, which write into the folder that
    // the test removes next: its end is waited for, so that nothing is left behind.
    if (shell_ > 0)
        waitFor([&] {
            char state = processState(shell_);
            return state == '?' || state == 'Z';
        });
}

std::string TmuxPane::format(const std::string& name) const {
    std::string value = tmux("display-message -p " + shellQuote("#{" + name + "}"));
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    return value;
}

std::vector<std::string> TmuxPane::rows(bool withColours) const {
    std::istringstream lines(tmux(std::string("capture-pane -p") + (withColours ? " -e" : "")));
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);)
        all.push_back(line);
    all.resize(static_cast<std::size_t>(rows_));
    return all;
}

void TmuxPane::resize(int columns, int rows) {
    rows_ = rows;
    tmux("resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

void TmuxPane::record(const std::string& path) const {
    tmux("pipe-pane -o " + shellQuote("cat >" + shellQuote(path)));
}

int TmuxPane::commandPid() const {
    return childProcess(std::atoi(format("pane_pid").c_str()));
}

void TmuxPane::kill() {
    tmux("kill-pane");
    gone_ = true;
}

bool TmuxPane::cursorVisible() const {
    return format("cursor_flag") == "1";
}

namespace {

// The local modes of the pane's terminal at path, or none.
bool localModes(const std::string& path, tcflag_t& modes) {
    UniqueFd terminal(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    termios mode{};
    if (!terminal || ::tcgetattr(terminal.get(), &mode) != 0) return false;
    modes = mode.c_lflag;
    return true;
}

} // namespace

bool TmuxPane::inRawMode() const {
    tcflag_t modes = 0;
    return localModes(format("pane_tty"), modes) && (modes & (ICANON | ECHO)) == 0;
}

bool TmuxPane::echoes() const {
    tcflag_t modes = 0;
    return localModes(format("pane_tty"), modes) && (modes & ECHO) != 0;
}

bool TmuxPane::ended() const {
    std::ifstream file(statusFile_);
    std::string line;
    return std::getline(file, line) && !line.empty();
}

int TmuxPane::status() const {
    std::ifstream file(statusFile_);
    int value = -1;
    file >> value;
    return value;
}
void TmuxPane::sendKeys(const std::string& keys) const {
    tmux("send-keys " + keys);
}
void TmuxPane::type(const std::string& text) const {
    tmux("send-keys -l " + shellQuote(text));
}

bool TmuxPane::waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

bool TmuxPane::waitForText(const std::string& text) const {
    return waitFor([&] {
        for (const auto& row : rows())
            if (row.find(text) != std::string::npos) return true;
        return false;
    });
}

// The shell writes the status once the command has ended, but tmux reads what the
// command sent on its own time: only a mark behind it tells that it has all arrived.
bool TmuxPane::waitForEnd() const {
    return waitFor([&] { return ended(); }) && (gone_ || caughtUp());
}

std::string TmuxPane::sendMark() const {
    std::string mark = paneMarkStart + socket_ + "-" + std::to_string(markCount++) + "\x07";
    UniqueFd terminal(::open(format("pane_tty").c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    bool sent = terminal && ::write(terminal.get(), mark.data(), mark.size()) ==
                                static_cast<ssize_t>(mark.size());
    return sent ? mark : "";
}

bool TmuxPane::caughtUp() const {
    std::string mark = sendMark();
    if (mark.empty()) return false;
    std::string title = mark.substr(4, mark.size() - 5); // between "ESC ] 2 ;" and BEL
    return waitFor([&] { return format("pane_title") == title; });
}

ScreenGrid captured(const TmuxPane& pane, int columns, int rows) {
    ScreenGrid grid(columns, rows);
    std::vector<std::string> lines = pane.rows(true);
    for (std::size_t row = 0; row < lines.size(); ++row) {
        if (row > 0) grid.play("\r\n");
        grid.play(lines[row]);
    }
    return grid;
}
