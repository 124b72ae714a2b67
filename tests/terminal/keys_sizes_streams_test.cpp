// The program in real terminals that users disturb: keys typed during a run, a terminal
// too small or made small, an error line through /dev/tty, a name too long for a
// buffer, the pages from the background, keys in an 8-bit locale, an input of unknown
// length, and keys with a pipe on standard input. One row per case; each ends with the
// screen cell for cell and the terminal's mode and cursor as they were found.
#include "support/expected_screen.hpp"
#include "support/expected_texts.hpp"
#include "support/finished_screen.hpp"
#include "support/processes.hpp"
#include "support/program_commands.hpp"
#include "support/reference_conversion.hpp"
#include "support/run_program.hpp"
#include "support/screen_grid.hpp"
#include "support/tmux_pane.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string program = TABULOSE_PATH;

const std::string slowInput = codeLikeText(3000000);
const std::string pausedNotice = "Screen paused until the terminal is 65x21";
const std::string lengthNote = "Input of unknown length: no bar, no estimate";

// A name of 255 control bytes, each printed as a four-byte escape.
const std::string controlName(255, '\x01');
std::string escapedControlName() {
    std::string shown;
    for (std::size_t i = 0; i < controlName.size(); ++i)
        shown += "\\001";
    return shown;
}

std::string readProc(int pid, const std::string& what) {
    return readFile("/proc/" + std::to_string(pid) + "/" + what);
}

// The process of the program itself, started in folder; 0 while there is none.
int programPid(const std::string& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> processes(::opendir("/proc"), ::closedir);
    while (dirent* entry = processes ? ::readdir(processes.get()) : nullptr) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
        std::string base = std::string("/proc/") + entry->d_name;
        char cwd[4096] = {};
        char exe[4096] = {};
        if (::readlink((base + "/cwd").c_str(), cwd, sizeof cwd - 1) > 0 &&
            ::readlink((base + "/exe").c_str(), exe, sizeof exe - 1) > 0 && folder == cwd &&
            program == exe)
            return std::atoi(entry->d_name);
    }
    return 0;
}

// One row's run: the folder, the pane, and the shell around the command noting the
// terminal's mode before and after, then collecting what was left in its input.
struct CaseRun {
    TemporaryFolder folder;
    std::unique_ptr<TmuxPane> pane;
    int writer = -1; // the held end of in.fifo, where a row uses one

    // What is left is read until the terminal is quiet for 0.3 s; then reads wait again,
    // so that the pane stays for the test to look at however long it takes to.
    void start(const std::string& command, int columns, int rows) {
        pane = std::make_unique<TmuxPane>(noteModeBefore + command, folder.path, noteModeAfter,
                                          columns, rows);
    }
    ~CaseRun() {
        if (writer >= 0) ::close(writer);
    }
    int pid() const { return programPid(folder.path); }
    // The program blocks in the call that wchan names, a sleep or a poll.
    bool programWaitsIn(const std::string& call) const {
        return TmuxPane::waitFor([&] {
            int found = pid();
            return found > 0 && readProc(found, "wchan").find(call) != std::string::npos;
        });
    }
    bool barGrowing() const {
        return TmuxPane::waitFor(
            [&] { return captured(*pane).colours(9).find('Y') != std::string::npos; });
    }
    void finishInput(const std::string& bytes) {
        ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(writer);
        writer = -1;
    }
};

// Rows as the terminal shows them; a time line, which depends on how long the run
// took, only up to its first number.
void expectScreen(const ScreenGrid& got, const ScreenGrid& expected) {
    for (int row = 1; row <= expected.rows; ++row) {
        std::string want = expected.text(row);
        std::size_t time = want.find(" Time ");
        if (time != std::string::npos) {
            std::size_t label = time + 6;
            EXPECT_EQ(got.text(row).substr(0, label), want.substr(0, label)) << "row " << row;
        } else {
            EXPECT_EQ(got.text(row), want) << "row " << row;
        }
        EXPECT_EQ(got.colours(row), expected.colours(row)) << "row " << row;
    }
}

ScreenGrid played(const std::string& bytes, int columns = 80, int rows = 25) {
    ScreenGrid grid(columns, rows);
    grid.play(bytes);
    return grid;
}

ScreenGrid finishedSlowRun() {
    return finishedScreen("\x1b[21;1H", referenceConvert(slowInput, 4).bytesChanged);
}

// The pages on a cleared screen, each closed by a key, and the contact block below.
ScreenGrid finishedPages() {
    return played("\x1b[H\x1b[2J" + usagePage + introductionPage + contactBlock());
}

enum class Input { none, slow, folder, fifo };

struct Row {
    const char* name;
    Input input;
    std::string command;
    std::function<void(CaseRun&)> during;
    std::function<ScreenGrid()> expected;
    int status = 0;
    std::string left = ""; // what the shell finds in its input afterwards
    int columns = 80;
    int rows = 25;
};

// An interactive shell with job control and an empty prompt, as a user has one.
const std::string interactiveShell = "PS1= bash --norc --noprofile -i";

const Row rows[] = {
    {"1 keys typed during a run neither echo nor move the screen and stay for the shell",
     Input::slow, slowedProgram("-I in.txt -O out.txt"),
     [](CaseRun& c) {
         ASSERT_TRUE(c.barGrowing());
         c.pane->type("abc");
         c.pane->sendKeys("Enter Enter Enter");
     },
     finishedSlowRun, 0, "abc\n\n\n"},
    {"2 a terminal too small at the start stays plain, the cursor shown, when made larger",
     Input::slow, "TABULOSE_FAULT_SLOW_UNTIL=fast " + slowedProgram("-I in.txt -O out.txt"),
     [](CaseRun& c) {
         ASSERT_TRUE(c.pane->waitForText("PLEASE WAIT"));
         ASSERT_TRUE(c.programWaitsIn("nanosleep")) << "converting, the screen given up";
         c.pane->resize(80, 25);
         // Each block read after the resize ends in an update that follows the terminal.
         int pid = c.pid();
         long long before = fileOffset(pid, "in.txt");
         ASSERT_TRUE(TmuxPane::waitFor([&] { return fileOffset(pid, "in.txt") > before + 65536; }));
         ASSERT_TRUE(c.pane->caughtUp());
         EXPECT_TRUE(c.pane->cursorVisible()) << "no screen is drawn to hide it for";
         writeFile(c.folder / "fast", "");
     },
     [] {
         return played(header() + summary(referenceConvert(slowInput, 4).bytesChanged) +
                       contactBlock());
     },
     0, "", 64, 20},
    {"3 a terminal made too small pauses the screen and gets it whole when larger again",
     Input::slow, slowedProgram("-I in.txt -O out.txt"),
     [](CaseRun& c) {
         ASSERT_TRUE(c.barGrowing());
         c.pane->resize(60, 20);
         ASSERT_TRUE(c.pane->waitForText(pausedNotice));
         expectScreen(captured(*c.pane, 60, 20), played(pausedNotice, 60, 20));
         c.pane->resize(80, 25);
     },
     finishedSlowRun},
    {"4 an error line through /dev/tty passes through the console", Input::folder,
     programCommand("-I sub -O out.txt 2>/dev/tty"), nullptr,
     [] {
         return finishedScreen("\x1b[21;1H", 0, 80, 25,
                               "tabulose: sub: Is a directory\ntabulose: out.txt: not written\n", 0,
                               false);
     },
     1},
    {"5 a long name is printed whole in the fixed line and after it", Input::none,
     programCommand("-S -I \"$(printf '\\001%.0s' $(seq 255))\" -O out.txt"), nullptr,
     [] {
         std::string name = escapedControlName();
         return played(header() + " Failed to open input file " + name + ".\n" +
                       "tabulose: " + name + ": No such file or directory\n" + questionLines +
                       authorContactLines[0] + "\n" + contactBlock());
     },
     1},
    {"6 the pages started in the background draw nothing until brought to the foreground",
     Input::none, interactiveShell,
     [](CaseRun& c) {
         c.pane->type(programCommand("&") + "\n");
         ASSERT_TRUE(TmuxPane::waitFor([&] {
             int found = c.pid();
             return found > 0 && processState(found) == 'T';
         })) << "stopped for the terminal";
         c.pane->type("jobs\n");
         ASSERT_TRUE(c.pane->waitForText("Stopped"));
         // The shell's lines only: what was typed, the job's number and its state.
         ScreenGrid background = captured(*c.pane);
         for (int row = 1; row <= 25; ++row) {
             EXPECT_EQ(background.text(row).find("Tabulose"), std::string::npos) << row;
             EXPECT_EQ(background.text(row).find("Press any key"), std::string::npos) << row;
             EXPECT_EQ(background.colours(row), std::string(80, '.')) << row;
         }
         EXPECT_TRUE(c.pane->cursorVisible()) << "the shell's cursor is not hidden";
         c.pane->type("fg\n");
         ASSERT_TRUE(c.pane->waitForText("Press any key to continue:"));
         c.pane->type("x");
         ASSERT_TRUE(c.pane->waitForText("them on a new output file."));
         c.pane->type("y");
         ASSERT_TRUE(c.pane->waitForText(authorContactLines[3]));
         expectScreen(captured(*c.pane), finishedPages());
         c.pane->type("exit\n");
     },
     nullptr},
    {"7 in an 8-bit locale each byte is a key", Input::none, "LC_ALL=C " + programCommand(""),
     [](CaseRun& c) {
         ASSERT_TRUE(c.pane->waitForText("Press any key to continue:"));
         c.pane->sendKeys("-H e9 78"); // é in Latin-1, then x
     },
     finishedPages},
    {"8 an input of unknown length says so in the box's free rows", Input::fifo,
     programCommand("-I in.fifo -O out.txt"),
     [](CaseRun& c) {
         ASSERT_TRUE(c.pane->waitForText("╚═══"));
         ASSERT_EQ(::write(c.writer, "a    b\n", 7), 7);
         ASSERT_TRUE(c.pane->waitForText(lengthNote));
         std::vector<std::string> lines = drawnScreen();
         lines[10] = inBox("Elapsed Time     0 Min  0 Sec");
         lines[15] = inBox(lengthNote);
         expectScreen(captured(*c.pane), screenAfterRun(lines, ""));
         c.finishInput("");
     },
     [] {
         std::vector<std::string> lines = drawnScreen();
         lines[10] = inBox("Elapsed Time     0 Min  0 Sec");
         lines[15] = inBox(lengthNote);
         return screenAfterRun(lines, "\x1b[21;1H" + summary(3) + contactBlock());
     }},
    {"keys come from the terminal, never from a pipe on standard input", Input::none,
     "printf 'first.py\\nsecond.py\\n' | { " + programCommand(">/dev/null") + "; cat; }",
     [](CaseRun& c) {
         ASSERT_TRUE(c.programWaitsIn("poll")) << "waiting for a key of the terminal";
         c.pane->type("xy");
     },
     [] { return played("first.py\nsecond.py\n"); }},
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class Disturbed : public testing::TestWithParam<Row> {};

TEST_P(Disturbed, EndsWithTheScreenWholeAndTheTerminalAsFound) {
    const Row& row = GetParam();
    CaseRun c;
    if (row.input == Input::slow) writeFile(c.folder / "in.txt", slowInput);
    if (row.input == Input::folder) {
        ASSERT_EQ(::mkdir((c.folder / "sub").c_str(), 0755), 0);
    }
    if (row.input == Input::fifo) {
        ASSERT_EQ(::mkfifo((c.folder / "in.fifo").c_str(), 0644), 0);
        c.writer = ::open((c.folder / "in.fifo").c_str(), O_RDWR | O_CLOEXEC);
    }
    c.start(row.command, row.columns, row.rows);
    if (row.during) row.during(c);
    ASSERT_TRUE(c.pane->waitForEnd());
    EXPECT_EQ(c.pane->status(), row.status);
    if (row.expected) expectScreen(captured(*c.pane), row.expected());
    EXPECT_TRUE(c.pane->cursorVisible());
    EXPECT_EQ(readFile(c.folder / "mode.after"), readFile(c.folder / "mode.before"));
    EXPECT_EQ(readFile(c.folder / "left.txt"), row.left) << "what the shell found";
}

std::string rowName(const testing::TestParamInfo<Row>& info) {
    std::string name;
    for (char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, Disturbed, testing::ValuesIn(rows), rowName);

} // namespace
