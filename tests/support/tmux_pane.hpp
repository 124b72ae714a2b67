// A real terminal for the tests: a tmux pane (80x25 unless asked) on a server of its
// own, running one command in a UTF-8 locale unless the command sets another. A shell around it
// keeps the pane, untouched, after the command ends and records its status, so the last screen and
// cursor can be read.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class TmuxPane {
  public:
    // Runs command with sh in folder, then afterwards, before the status is written.
    TmuxPane(const std::string& command, const std::string& folder,
             const std::string& afterwards = ":", int columns = 80, int rows = 25);
    ~TmuxPane(); // NOLINT(bugprone-exception-escape): see its definition
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    std::vector<std::string> rows(bool withColours = false) const; // every row of the pane
    void resize(int columns, int rows);
    // Every byte the command sends to the terminal from now on goes to path as well.
    void record(const std::string& path) const;
    bool cursorVisible() const;
    // The terminal takes keys one at a time without echo, as a key wait sets it.
    bool inRawMode() const;
    // The terminal shows the keys typed.
    bool echoes() const;
    bool ended() const;
    int status() const;     // as sh gives it: 128 + the signal for a command killed by one
    int commandPid() const; // the command's process, once the shell has started it; 0 before
    void kill();            // closes the pane, as closing a terminal window does
    void sendKeys(const std::string& keys) const; // tmux key names, e.g. "C-c" or "Down"
    void type(const std::string& text) const;     // literal text
    // Polls until done() holds; false after the timeout, which a caller must count as
    // a failure.
    static bool waitFor(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool waitForText(const std::string& text) const;
    // The command has ended and tmux has taken in all it sent (see caughtUp).
    bool waitForEnd() const;
    // Sends a mark to the terminal behind everything sent to it so far: a title, which
    // changes nothing on the screen. Returns the mark's bytes, which a recording also
    // receives, in their place.
    std::string sendMark() const;
    // Everything sent to the terminal before this call has reached the screen that rows()
    // and cursorVisible() read: a mark sent after it has arrived.
    bool caughtUp() const;

  private:
    int rows_;
    int shell_ = 0;     // the pane's shell
    bool gone_ = false; // killed: no terminal is left to mark
    std::string socket_;
    std::string statusFile_;
    std::string tmux(const std::string& arguments) const;
    std::string format(const std::string& name) const;
};

// How every mark that sendMark sends begins.
inline const std::string paneMarkStart = "\x1b]2;tabulose-mark-";

// For a pane that holds a command to the terminal's mode as found: what its shell runs
// before the command, noting the mode in mode.before, and afterwards, noting it in
// mode.after and then taking into left.txt what was typed and left in the terminal's
// input; the files are in the pane's folder.
inline const std::string noteModeBefore = "stty -g >mode.before; ";
inline const std::string noteModeAfter =
    "stty -g >mode.after; stty -icanon -echo min 0 time 3; cat >left.txt; stty min 1 time 0";

// Quotes a word for sh.
std::string shellQuote(const std::string& word);

struct ScreenGrid;
// What the pane shows, characters and colours, played on the tests' own terminal.
ScreenGrid captured(const TmuxPane& pane, int columns = 80, int rows = 25);
