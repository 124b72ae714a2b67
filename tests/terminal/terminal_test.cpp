// The program in a real terminal: the cursor is hidden while it works and given
// back at every end, and a redirected standard output gets plain text only.
#include "support/expected_texts.hpp"
#include "support/run_program.hpp"
#include "support/tmux_pane.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string program = TABULOSE_PATH;

std::string run(const std::string& arguments) {
    return shellQuote(program) + " " + arguments;
}

// A FIFO as the input keeps the run going until the test closes its end.
struct HeldInput {
    int writer = -1;
    explicit HeldInput(const std::string& path) {
        EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
        writer = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    }
    void finish(const std::string& bytes) {
        EXPECT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(writer);
        writer = -1;
    }
    ~HeldInput() {
        if (writer >= 0) ::close(writer);
    }
};

bool screenHas(const TmuxPane& pane, const std::string& text) {
    for (const auto& row : pane.rows())
        if (row.find(text) != std::string::npos) return true;
    return false;
}

TEST(Terminal, HidesTheCursorDuringARunAndShowsItAfter) {
    TemporaryFolder folder;
    HeldInput input(folder / "in.fifo");
    TmuxPane pane(run("-S -I in.fifo -O out.txt"), folder.path);
    ASSERT_TRUE(pane.waitForText("PLEASE WAIT........"));
    EXPECT_FALSE(pane.cursorVisible());
    input.finish("a    b\n");
    ASSERT_TRUE(pane.waitForEnd());
    EXPECT_EQ(pane.status(), 0);
    EXPECT_TRUE(pane.cursorVisible());
    EXPECT_TRUE(screenHas(pane, "Number of byte(s) change          3"));
    EXPECT_EQ(readFile(folder / "out.txt"), "a\tb\n");
}

TEST(Terminal, ShowsTheCursorAfterAnErrorExit) {
    TemporaryFolder folder;
    TmuxPane pane(run("-S"), folder.path);
    ASSERT_TRUE(pane.waitForEnd());
    EXPECT_EQ(pane.status(), 1);
    EXPECT_TRUE(pane.cursorVisible());
    EXPECT_TRUE(screenHas(pane, "You Did not enter a input file name"));
}

TEST(Terminal, CtrlCGivesTheTerminalBackAndKeepsTheInput) {
    TemporaryFolder folder;
    HeldInput input(folder / "in.fifo");
    TmuxPane pane(run("-K -S -I in.fifo -O out.txt"), folder.path);
    ASSERT_TRUE(pane.waitForText("PLEASE WAIT........"));
    ASSERT_FALSE(pane.cursorVisible());
    pane.sendKeys("C-c");
    ASSERT_TRUE(pane.waitForEnd());
    EXPECT_EQ(pane.status(), 128 + SIGINT) << "killed by the signal";
    EXPECT_TRUE(pane.cursorVisible());
    EXPECT_TRUE(fileExists(folder / "in.fifo"));
}

TEST(Terminal, EveryFatalSignalGivesTheTerminalBackAndDiesByIt) {
    for (int signalNumber : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        TemporaryFolder folder;
        HeldInput input(folder / "in.fifo");
        TmuxPane pane(run("-K -S -I in.fifo -O out.txt"), folder.path);
        ASSERT_TRUE(pane.waitForText("PLEASE WAIT........"));
        ASSERT_FALSE(pane.cursorVisible());
        ASSERT_GT(pane.commandPid(), 0);
        ::kill(pane.commandPid(), signalNumber);
        ASSERT_TRUE(pane.waitForEnd());
        EXPECT_EQ(pane.status(), 128 + signalNumber);
        EXPECT_TRUE(pane.cursorVisible());
        EXPECT_TRUE(fileExists(folder / "in.fifo"));
    }
}

TEST(Terminal, RedirectedOutputHoldsOnlyPlainText) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", "x    y\n");
    TmuxPane pane(run("-I in.txt -O out.txt >log.txt 2>&1"), folder.path);
    ASSERT_TRUE(pane.waitForEnd());
    EXPECT_EQ(pane.status(), 0);
    EXPECT_EQ(readFile(folder / "log.txt"), completedRun(3));
}

} // namespace
