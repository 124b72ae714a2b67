// The program in a real terminal: the cursor is hidden while it works and given
// back at every end, and a redirected standard output gets plain text only.
#include "support/expected_texts.hpp"
#include "support/finished_screen.hpp"
#include "support/processes.hpp"
#include "support/reference_conversion.hpp"
#include "support/run_program.hpp"
#include "support/screen_grid.hpp"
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

TEST(Terminal, ShowsTheProgressScreenForAOneByteInput) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", "x");
    TmuxPane pane(run("-I in.txt -O out.txt"), folder.path);
    ASSERT_TRUE(pane.waitForEnd());
    EXPECT_EQ(pane.status(), 0);
    // Both estimates come with the only update; the cursor stays behind the second,
    // so the summary lands on row 14.
    expectSameScreen(captured(pane), finishedScreen("\x1b[13;44H", 0));
    EXPECT_TRUE(pane.cursorVisible());
}

TEST(Terminal, ShowsTheProgressScreenForALargerInput) {
    TemporaryFolder folder;
    std::string text;
    for (int line = 0; text.size() < 300000; ++line)
        text += std::string(static_cast<std::size_t>(line % 17), ' ') + "code();" +
                std::string(static_cast<std::size_t>(line % 9), ' ') + "// note\n";
    writeFile(folder / "in.txt", text);
    TmuxPane pane(run("-I in.txt -O out.txt"), folder.path);
    ASSERT_TRUE(pane.waitForEnd());
    EXPECT_EQ(pane.status(), 0);
    ReferenceResult expected = referenceConvert(text, 4);
    expectSameScreen(captured(pane), finishedScreen("\x1b[21;1H", expected.bytesChanged));
    EXPECT_EQ(readFile(folder / "out.txt"), expected.output);
}

// The preloaded fault library makes the clock fail at its second reading, the first
// after the one taken at the start.
std::string withFailingClock(const std::string& arguments) {
    return "LD_PRELOAD=" + shellQuote(FAULTS_LIBRARY) +
           " TABULOSE_FAULT_CLOCK_AFTER=1 ASAN_OPTIONS=verify_asan_link_order=0 " + run(arguments);
}

TEST(Terminal, AFailedClockStopsTheRunWithStatusThreeAndGivesTheTerminalBack) {
    for (bool stealth : {false, true}) {
        SCOPED_TRACE(stealth ? "stealth" : "display");
        TemporaryFolder folder;
        writeFile(folder / "in.txt", "a    b\n");
        TmuxPane pane(
            withFailingClock(std::string(stealth ? "-S " : "") + "-K -T -I in.txt -O out.txt"),
            folder.path);
        ASSERT_TRUE(pane.waitForEnd());
        EXPECT_EQ(pane.status(), 3);
        EXPECT_TRUE(pane.cursorVisible());
        EXPECT_TRUE(screenHas(pane, stealth ? "Preocessor time not available !"
                                            : "Processor time not available !"));
        EXPECT_TRUE(screenHas(pane, "Abnormal program termination"));
        EXPECT_FALSE(screenHas(pane, "Questions or suggestions")) << "no exit routine";
        EXPECT_FALSE(screenHas(pane, "Number of byte(s) change"));
        EXPECT_EQ(readFile(folder / "in.txt"), "a    b\n") << "the input is kept";
        // Complete before the time line in stealth mode; cut short, and never named, on the screen.
        if (stealth) {
            EXPECT_EQ(readFile(folder / "out.txt"), "a\tb\n");
        } else {
            EXPECT_FALSE(fileExists(folder / "out.txt"));
            EXPECT_TRUE(screenHas(pane, "tabulose: out.txt: not written"));
        }
        // Only the bar, drawn by the update that the clock stopped, is in colour.
        ScreenGrid screen = captured(pane);
        for (int row = 1; row <= 25; ++row) {
            if (!stealth && row == 9) continue;
            EXPECT_EQ(screen.colours(row), std::string(80, '.')) << "row " << row;
        }
    }
}

// The pages in a terminal. Around the program the shell notes the terminal's mode
// before and after, then collects whatever input is left over for it, up to the line
// "END" that the test types once the shell is collecting.
struct PagesRun {
    TemporaryFolder folder;
    TmuxPane pane{"stty -g >mode.before; " + run(""), folder.path,
                  "stty -g >mode.after; stty -icanon -isig -echo min 1 time 0; : >collecting; "
                  "sed '/END$/q' >left.txt"};
    int program = 0; // taken at the first prompt, where the program surely runs

    bool atPrompt(int count) {
        bool shown = TmuxPane::waitFor([&] {
            int prompts = 0;
            for (const auto& row : pane.rows())
                prompts += row == "Press any key to continue:";
            return prompts >= count;
        });
        if (shown && program == 0) program = pane.commandPid();
        return shown;
    }
    // The terminal in the mode of a key wait while the program still runs: the shell
    // sets a like mode only once it has ended.
    bool waitingForAKey() const {
        return program > 0 && TmuxPane::waitFor([&] {
                   if (!pane.inRawMode()) return false;
                   char state = processState(program);
                   return state != '?' && state != 'Z';
               });
    }
    // Once the program has ended, ends what the shell collects, and then the shell.
    bool finish() const {
        if (!TmuxPane::waitFor([&] { return fileExists(folder / "collecting"); })) return false;
        pane.type("END");
        pane.sendKeys("Enter");
        return pane.waitForEnd();
    }
    void expectCleanEnd() const {
        ASSERT_TRUE(finish());
        EXPECT_EQ(pane.status(), 0);
        EXPECT_TRUE(pane.cursorVisible());
        EXPECT_TRUE(screenHas(pane, authorContactLines[3]));
        EXPECT_EQ(readFile(folder / "mode.after"), readFile(folder / "mode.before"));
        EXPECT_EQ(readFile(folder / "left.txt"), "END\n") << "nothing is left for the shell";
    }
};

TEST(Pages, WaitForOneKeyEach) {
    PagesRun pages;
    ASSERT_TRUE(pages.atPrompt(1));
    std::vector<std::string> rows = pages.pane.rows();
    EXPECT_EQ(rows[0], "");
    EXPECT_EQ(rows[1], "Tabulose Version 5.0 - Space to Tab Converter");
    EXPECT_EQ(rows[2], "DATE LAST REVISED: Mar 22 1994");
    EXPECT_EQ(rows[3], "Example usage: Tabulose [options ].");
    EXPECT_EQ(rows[9], "  -D <number of spaces>  To change the number of spaces to tab on.");
    EXPECT_FALSE(screenHas(pages.pane, "Introduction"));
    EXPECT_FALSE(pages.pane.cursorVisible());
    pages.pane.type("x");
    ASSERT_TRUE(pages.atPrompt(2));
    EXPECT_TRUE(screenHas(pages.pane, "them on a new output file. files must be ASCII files."));
    ASSERT_TRUE(pages.waitingForAKey()) << "the second page waits";
    pages.pane.type("y");
    pages.expectCleanEnd();
}

TEST(Pages, TakeTheKeysATerminalSends) {
    struct Keys {
        const char* name;
        std::vector<std::string> first;  // tmux key names, sent at the first prompt
        std::vector<std::string> second; // at the second prompt, when it is waited for
    };
    const Keys cases[] = {
        {"an arrow key ends both waits", {"Down"}, {}},
        {"a function key ends both waits", {"F5"}, {}},
        {"keys typed ahead end waits at once", {"a", "b"}, {}},
        {"Ctrl-C is a key", {"C-c"}, {"C-c"}},
        {"one UTF-8 character is one key", {"é"}, {"z"}},
    };
    for (const Keys& keys : cases) {
        SCOPED_TRACE(keys.name);
        PagesRun pages;
        ASSERT_TRUE(pages.atPrompt(1));
        std::string sent;
        for (const auto& key : keys.first) {
            sent += ' ';
            sent += shellQuote(key);
        }
        pages.pane.sendKeys(sent);
        if (!keys.second.empty()) {
            ASSERT_TRUE(pages.atPrompt(2));
            ASSERT_TRUE(pages.waitingForAKey()) << "the second page waits";
            pages.pane.sendKeys(shellQuote(keys.second[0]));
        }
        pages.expectCleanEnd();
    }
}

TEST(Pages, GiveTheTerminalBackWhenKilledDuringAWait) {
    for (int signalNumber : {SIGTERM, SIGHUP, SIGUSR1, SIGALRM, SIGPIPE, SIGSEGV}) {
        SCOPED_TRACE(strsignal(signalNumber));
        PagesRun pages;
        ASSERT_TRUE(pages.atPrompt(1));
        ASSERT_TRUE(pages.waitingForAKey());
        ::kill(pages.program, signalNumber);
        ASSERT_TRUE(pages.finish());
        EXPECT_EQ(pages.pane.status(), 128 + signalNumber);
        EXPECT_TRUE(pages.pane.cursorVisible());
        EXPECT_EQ(readFile(pages.folder / "mode.after"), readFile(pages.folder / "mode.before"));
    }
}

// A long run with the display on: reads of the input are slowed by the fault
// library until the file "fast" appears, so that a signal finds the bar half drawn in
// colour. launch wraps the command for the shell around it.
struct LongRun {
    TemporaryFolder folder;
    std::string input = makeInput();
    TmuxPane pane;
    explicit LongRun(std::string (*launch)(const std::string&) =
                         [](const std::string& command) { return command; })
        : pane("stty -g >mode.before; " +
                   launch("LD_PRELOAD=" + shellQuote(FAULTS_LIBRARY) +
                          " ASAN_OPTIONS=verify_asan_link_order=0 TABULOSE_FAULT_FILE=in.txt"
                          " TABULOSE_FAULT=slow:50 TABULOSE_FAULT_SLOW_UNTIL=fast " +
                          run("-K -I in.txt -O out.txt")),
               prepared(),
               "stty -g >mode.after; printf 'AFTER\\n'; read -r typed; printf %s \"$typed\" "
               ">typed.txt") {}

    static std::string makeInput() {
        std::string text;
        for (int line = 0; text.size() < 3'000'000; ++line)
            text += std::string(static_cast<std::size_t>(line % 11), ' ') + "word\n";
        return text;
    }
    std::string prepared() {
        writeFile(folder / "in.txt", input);
        return folder.path;
    }
    bool barGrowing() const {
        return TmuxPane::waitFor(
            [&] { return captured(pane).colours(9).find('Y') != std::string::npos; });
    }
    bool inputKept() const { return readFile(folder / "in.txt") == input; }
    // After the end: the terminal as before, a typed line echoes, the input untouched.
    void expectTerminalGivenBack() const {
        ASSERT_TRUE(pane.waitForText("AFTER"));
        EXPECT_TRUE(pane.cursorVisible());
        ScreenGrid screen = captured(pane);
        for (int row = 1; row <= 25; ++row) {
            if (screen.text(row) == "AFTER") {
                EXPECT_EQ(screen.colours(row), std::string(80, '.'))
                    << "the colour is back to normal";
            }
        }
        pane.type("echoes");
        ASSERT_TRUE(pane.waitForText("echoes")) << "a typed line echoes";
        pane.sendKeys("Enter");
        ASSERT_TRUE(pane.waitForEnd());
        EXPECT_EQ(readFile(folder / "typed.txt"), "echoes");
        EXPECT_EQ(readFile(folder / "mode.after"), readFile(folder / "mode.before"));
    }
};

TEST(Terminal, ASignalDuringALongRunGivesTheTerminalBackAndKeepsTheInput) {
    for (const char* how : {"Ctrl-C", "SIGTERM"}) {
        SCOPED_TRACE(how);
        LongRun run;
        ASSERT_TRUE(run.barGrowing());
        if (std::string(how) == "Ctrl-C")
            run.pane.sendKeys("C-c");
        else
            ::kill(run.pane.commandPid(), SIGTERM);
        run.expectTerminalGivenBack();
        EXPECT_EQ(run.pane.status(), 128 + (std::string(how) == "Ctrl-C" ? SIGINT : SIGTERM));
        EXPECT_TRUE(run.inputKept());
    }
}

TEST(Terminal, EveryOtherFatalSignalGivesTheTerminalBackAndRemovesTheOutput) {
    for (int signalNumber :
         {SIGPIPE, SIGXFSZ, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGABRT,
          SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGRTMIN}) {
        SCOPED_TRACE(strsignal(signalNumber));
        LongRun run;
        ASSERT_TRUE(run.barGrowing());
        ::kill(run.pane.commandPid(), signalNumber);
        run.expectTerminalGivenBack();
        EXPECT_EQ(run.pane.status(), 128 + signalNumber);
        EXPECT_TRUE(run.inputKept());
        EXPECT_FALSE(fileExists(run.folder / "out.txt")) << "no partial output";
    }
}

// Closing a terminal hangs it up and signals its shell, which, as an interactive
// shell does, passes the hangup on to the job it runs.
std::string asJobOfAShellThatPassesOnHangups(const std::string& command) {
    return command + " & job=$!; trap 'kill -HUP $job' HUP; wait $job; wait $job";
}

TEST(Terminal, ClosingTheTerminalDuringARunKeepsTheInput) {
    LongRun run(asJobOfAShellThatPassesOnHangups);
    ASSERT_TRUE(run.barGrowing());
    run.pane.kill();
    ASSERT_TRUE(run.pane.waitForEnd());
    EXPECT_EQ(run.pane.status(), 128 + SIGHUP);
    EXPECT_TRUE(run.inputKept());
}

// A stop only stops a job of a shell with job control: the kernel ignores it for
// a process group that no shell of its session watches over. The shell stays while
// its job is stopped, as a shell does, and brings it back to the foreground once the
// file "resume" exists. The terminal's stop signals, which tmux leaves ignored, get
// their default action again.
std::string asJobWithJobControl(const std::string& command) {
    return "bash -c " +
           shellQuote("set -m; perl -e '$SIG{TTIN}=$SIG{TTOU}=q(DEFAULT); exec @ARGV' env " +
                      command + "; until [ -e resume ]; do sleep 0.1; done; fg >/dev/null");
}

TEST(Terminal, AStoppedRunGivesTheTerminalBackAndTakesItOnlyInTheForeground) {
    for (int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        SCOPED_TRACE(strsignal(stop));
        LongRun run(asJobWithJobControl);
        ASSERT_TRUE(run.barGrowing());
        int pid = childProcess(run.pane.commandPid());
        ASSERT_GT(pid, 0);
        ::kill(pid, stop);
        ASSERT_TRUE(TmuxPane::waitFor([&] { return processState(pid) == 'T'; }));
        ASSERT_TRUE(run.pane.caughtUp());
        EXPECT_TRUE(run.pane.cursorVisible()) << "given back while stopped";
        std::vector<std::string> stopped = run.pane.rows(true);
        // Continued behind the shell's back: it runs on in the background, unseen. A few
        // blocks further on, a program that drew there would have drawn.
        long long from = fileOffset(pid, "in.txt");
        ASSERT_GE(from, 0);
        ::kill(pid, SIGCONT);
        ASSERT_TRUE(
            TmuxPane::waitFor([&] { return fileOffset(pid, "in.txt") >= from + 4LL * 65536; }));
        ASSERT_TRUE(run.pane.caughtUp());
        EXPECT_EQ(run.pane.rows(true), stopped) << "nothing is drawn from the background";
        EXPECT_TRUE(run.pane.cursorVisible());
        writeFile(run.folder / "resume", "");
        ASSERT_TRUE(TmuxPane::waitFor([&] { return !run.pane.cursorVisible(); }))
            << "taken again in the foreground";
        writeFile(run.folder / "fast", "");
        ASSERT_TRUE(TmuxPane::waitFor([&] { return !fileExists(run.folder / "in.txt"); }))
            << "the run completed";
        EXPECT_TRUE(readFile(run.folder / "out.txt") == referenceConvert(run.input, 4).output);
        EXPECT_TRUE(run.pane.waitForText("Number of byte(s) change"));
    }
}

} // namespace
