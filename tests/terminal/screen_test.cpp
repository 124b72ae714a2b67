// The progress screen in terminals as users have them: other character sets, other
// sizes, resizes, stops and the background, error lines, a slow input, NO_COLOR.
// Each final screen is held to the one an undisturbed run leaves.
#include "support/finished_screen.hpp"
#include "support/processes.hpp"
#include "support/reference_conversion.hpp"
#include "support/run_program.hpp"
#include "support/screen_grid.hpp"
#include "support/tmux_pane.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string program = TABULOSE_PATH;

// Only the program's path is quoted. The arguments go to the shell as they are, so file names in
// them are relative to the pane's folder.
std::string run(const std::string& arguments) {
    return shellQuote(program) + " " + arguments;
}

// Reads slowed to 50 ms each for 64 KiB, so that a run of 3 MB lasts a few seconds,
// until the file "fast" appears.
std::string slowed(const std::string& arguments) {
    // The assignments stand before the command, so they hold for the program alone and not for the
    // shell that starts it. The ASan option is needed because a preloaded library comes ahead of
    // the ASan runtime, which would otherwise refuse to start.
    return "LD_PRELOAD=" + shellQuote(FAULTS_LIBRARY) +
           " ASAN_OPTIONS=verify_asan_link_order=0 TABULOSE_FAULT_FILE=in.txt"
           " TABULOSE_FAULT=slow:50 TABULOSE_FAULT_SLOW_UNTIL=fast " +
           run(arguments);
}

const std::string quickInput = codeLikeText(300000);
const std::string slowInput = codeLikeText(3000000);
const std::string largeInput = codeLikeText(20000000);

// The expected count comes from the reference converter, never from the program's own output. No
// run here passes -D, so one fixed 4 serves them all.
std::uint64_t changedIn(const std::string& input) {
    return referenceConvert(input, 4).bytesChanged;
}

// What the pane recorded into path, once the command has ended: the pipe that records
// lags behind the terminal, so what it holds is whole once a mark sent after the end
// has come through it. The marks themselves are left out.
std::string recordedBytes(const TmuxPane& pane, const std::string& path) {
    std::string mark = pane.sendMark();
    std::string recorded;
    bool whole = !mark.empty() && TmuxPane::waitFor([&] {
        recorded = readFile(path);
        return recorded.find(mark) != std::string::npos;
    });
    if (!whole) ADD_FAILURE() << "the recording never received its mark";
    return recorded.substr(0, recorded.find(paneMarkStart));
}

// The command waits for the file "go", so that the pane records it from its first byte.
struct RecordedRun {
    TemporaryFolder folder;
    TmuxPane pane;
    RecordedRun(const std::string& input, const std::string& command, int columns = 80,
                int rows = 25)
        : pane("until [ -e go ]; do sleep 0.02; done; " + command, prepared(input), ":", columns,
               rows) {
        pane.record(folder / "bytes");
        writeFile(folder / "go", "");
    }
    std::string prepared(const std::string& input) {
        writeFile(folder / "in.txt", input);
        return folder.path;
    }
    std::string bytes() const { return recordedBytes(pane, folder / "bytes"); }
};

int yellowCells(const ScreenGrid& screen) {
    int count = 0;
    for (int row = 1; row <= screen.rows; ++row)
        for (char cell : screen.colours(row))
            count += cell == 'Y' || cell == 'y';
    return count;
}

// The rows holding the times, which depend on how long a disturbed run took.
std::vector<int> timeRows(const ScreenGrid& screen) {
    std::vector<int> rows;
    for (int row = 1; row <= screen.rows; ++row)
        if (screen.text(row).find(" Time ") != std::string::npos) rows.push_back(row);
    return rows;
}

// Fits only an 80x25 pane whose run has reached the end of slowed or repeated drawing, since both
// the row texts and the full bar are compared.
void expectFinishedAsUndisturbed(const TmuxPane& pane, const std::string& input) {
    ScreenGrid expected = finishedScreen("\x1b[21;1H", changedIn(input));
    ScreenGrid got = captured(pane);
    std::vector<int> times = timeRows(expected);
    expectSameScreen(got, expected, times);
    // Of the time rows only the start is compared, which leaves the measured values out. The 27
    // counts bytes, not columns: a frame piece such as ║ takes three of them.
    for (int row : times)
        EXPECT_EQ(got.text(row).substr(0, 27), expected.text(row).substr(0, 27)) << row;
    EXPECT_EQ(yellowCells(got), 50) << "the bar and nothing else";
}

// The frame in the VT100 line-drawing set, as a pane shows it without its colours.
std::string inLineDrawing(std::string row) {
    // The block turns into a space because the bar is then made of coloured blanks, which a
    // capture without colours shows as nothing.
    const std::pair<std::string, std::string> pieces[] = {
        {"╔", "l"}, {"╗", "k"}, {"╚", "m"}, {"╝", "j"}, {"═", "q"}, {"║", "x"},
        {"╠", "t"}, {"╣", "u"}, {"╤", "w"}, {"╧", "v"}, {"█", " "},
    };
    // Each search starts again at the front of the row and ends because no replacement contains a
    // piece. For example "║ ██" becomes "x" and three spaces, and the loop below leaves "x".
    for (const auto& [from, to] : pieces)
        for (std::size_t at; (at = row.find(from)) != std::string::npos;)
            row.replace(at, from.size(), to);
    // Blanks at the end are dropped to match the rows of the pane, which come without them.
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    return row;
}

// The settings that choose ISO-8859-1, made in folder; empty where none can be made.
std::string latin1Locale(const TemporaryFolder& folder) {
    std::string make =
        "localedef -i en_US -f ISO-8859-1 " + folder.path + "/en_US.ISO-8859-1 >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return "";
    return "LOCPATH=" + folder.path + " LC_ALL=en_US.ISO-8859-1";
}

TEST(Screen, InAnAsciiOrEightBitLocaleSendsSevenBitsAndStillDrawsTheFrameAndTheBar) {
    for (bool latin1 : {false, true}) {
        SCOPED_TRACE(latin1 ? "ISO-8859-1" : "C");
        TemporaryFolder locales;
        std::string locale = latin1 ? latin1Locale(locales) : "LC_ALL=C";
        if (locale.empty()) GTEST_SKIP() << "no Latin-1 locale to be made";
        RecordedRun recorded(quickInput, locale + " " + run("-I in.txt -O out.txt"));
        ASSERT_TRUE(recorded.pane.waitForEnd());
        EXPECT_EQ(recorded.pane.status(), 0);
        std::string bytes = recorded.bytes();
        EXPECT_NE(bytes.find("\x1b(0"), std::string::npos) << "the line-drawing set";
        for (char c : bytes) {
            auto byte = static_cast<unsigned char>(c);
            if (latin1) {
                ASSERT_FALSE(byte >= 0x80 && byte <= 0x9F) << "a C1 control";
            } else {
                ASSERT_LT(byte, 0x80) << "only 7-bit bytes";
            }
        }
        ScreenGrid expected = finishedScreen("\x1b[21;1H", changedIn(quickInput));
        std::vector<std::string> rows = recorded.pane.rows();
        for (int row = 1; row <= 25; ++row)
            EXPECT_EQ(rows[static_cast<std::size_t>(row - 1)], inLineDrawing(expected.text(row)))
                << "row " << row;
        EXPECT_EQ(yellowCells(captured(recorded.pane)), 50) << "the bar as yellow blocks";
    }
}

TEST(Screen, At80x24IsTheSameBoxAndSendsAFewKilobytes) {
    RecordedRun recorded(largeInput, run("-I in.txt -O out.txt"), 80, 24);
    ASSERT_TRUE(recorded.pane.waitForEnd());
    EXPECT_EQ(recorded.pane.status(), 0);
    expectSameScreen(captured(recorded.pane, 80, 24),
                     finishedScreen("\x1b[21;1H", changedIn(largeInput), 80, 24));
    // The limit shows that output does not grow with the input: 20 MB are about 306 blocks of 64
    // KiB, and even 27 bytes sent for each would come to 8262.
    EXPECT_LT(recorded.bytes().size(), 8192u) << "for 20 MB";
}

TEST(Screen, OnATerminalTooSmallForTheBoxFallsBackToPlainText) {
    RecordedRun recorded(largeInput, run("-I in.txt -O out.txt"), 60, 20);
    ASSERT_TRUE(recorded.pane.waitForEnd());
    EXPECT_EQ(recorded.pane.status(), 0);
    bool summary = false;
    for (const std::string& row : recorded.pane.rows()) {
        EXPECT_EQ(row.find("═"), std::string::npos) << "no piece of a frame: " << row;
        EXPECT_EQ(row.find("║"), std::string::npos) << "no piece of a frame: " << row;
        // The row must match as a whole, so the summary has to start in the first column with
        // nothing around it.
        summary = summary || row == "Number of byte(s) change          " +
                                        std::to_string(changedIn(largeInput));
    }
    EXPECT_TRUE(summary);
    // A single escape byte would mean that a cursor or colour sequence was sent, even if it left
    // no trace on the final screen.
    EXPECT_EQ(recorded.bytes().find('\x1b'), std::string::npos) << "plain text only";
    EXPECT_LT(recorded.bytes().size(), 1024u);
}

// What the console sends first when it paints the whole screen again.
const std::string clearSequence = "\x1b[H\x1b[2J";

// A long run with the screen on, its reads slowed; launch wraps it for the shell.
struct SlowRun {
    TemporaryFolder folder;
    TmuxPane pane;
    explicit SlowRun(const std::string& shell = "")
        : pane(shell.empty() ? slowed("-I in.txt -O out.txt") : shell, prepared()) {}
    std::string prepared() {
        writeFile(folder / "in.txt", slowInput);
        return folder.path;
    }
    bool barGrowing() const {
        return TmuxPane::waitFor([&] { return yellowCells(captured(pane)) > 0; });
    }
    // The rest of the input at full speed.
    void hurry() const { writeFile(folder / "fast", ""); }
    // The contact block's last line is the last the run sends.
    bool finished() const { return pane.waitForText(authorContactLines[3]); }
    // The screen has been cleared times since the pane began to record into "bytes".
    bool painted(int times) const {
        return TmuxPane::waitFor([&] {
            std::string bytes = readFile(folder / "bytes");
            int count = 0;
            for (std::size_t at = 0; (at = bytes.find(clearSequence, at)) != std::string::npos;
                 at += clearSequence.size())
                ++count;
            return count >= times;
        });
    }
};

TEST(Screen, IsPaintedAgainAfterAResize) {
    SlowRun run;
    ASSERT_TRUE(run.barGrowing());
    run.pane.record(run.folder / "bytes");
    run.pane.resize(100, 30);
    ASSERT_TRUE(run.painted(1)) << "at 100x30";
    run.pane.resize(80, 25);
    ASSERT_TRUE(run.painted(2)) << "at 80x25";
    run.hurry();
    ASSERT_TRUE(run.pane.waitForEnd());
    EXPECT_EQ(run.pane.status(), 0);
    expectFinishedAsUndisturbed(run.pane, slowInput);
}

// An interactive shell with job control and an empty prompt, as a user has one.
const std::string interactiveShell = "PS1= bash --norc --noprofile -i";

TEST(Screen, IsPaintedAgainAfterCtrlZAndFg) {
    SlowRun run(interactiveShell);
    run.pane.type(slowed("-I in.txt -O out.txt") + "\n");
    ASSERT_TRUE(run.barGrowing());
    run.pane.sendKeys("C-z");
    // The shell's own notice shows that it has the terminal again; keys typed earlier could still
    // reach the program.
    ASSERT_TRUE(run.pane.waitForText("Stopped"));
    EXPECT_TRUE(run.pane.cursorVisible());
    // The echoed line spoils the drawn screen on purpose, so the final comparison holds only if
    // everything is painted anew after fg.
    run.pane.type("echo the shell writes here\nfg\n");
    run.hurry();
    ASSERT_TRUE(run.finished());
    // The shell outlives the program, so there is no end of the pane to wait for and the cursor is
    // polled instead.
    EXPECT_TRUE(TmuxPane::waitFor([&] { return run.pane.cursorVisible(); }));
    expectFinishedAsUndisturbed(run.pane, slowInput);
}

// urxvt and st draw every byte from 0x21 up from the line-drawing set, where the VT100
// takes only those from 0x5F: each letter after a piece of the frame goes out in the
// usual set, when the screen is painted again as much as when it is first drawn.
TEST(Screen, InAnEightBitLocaleSendsNoLetterInTheLineDrawingSetWhenPaintedAgain) {
    struct Case {
        const char* name;
        void (*disturb)(SlowRun& run); // after the first draw, recorded with the rest
    };
    const Case cases[] = {
        {"a resize",
         [](SlowRun& run) {
             run.pane.resize(100, 30);
             ASSERT_TRUE(run.painted(2)) << "at 100x30";
             run.pane.resize(80, 25);
             ASSERT_TRUE(run.painted(3)) << "at 80x25";
         }},
        {"Ctrl-Z and fg",
         [](SlowRun& run) {
             run.pane.sendKeys("C-z");
             ASSERT_TRUE(run.pane.waitForText("Stopped"));
             run.pane.type("fg\n");
             ASSERT_TRUE(run.painted(2));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder locales;
        std::string latin1 = latin1Locale(locales);
        if (latin1.empty()) GTEST_SKIP() << "no Latin-1 locale to be made";
        SlowRun run(interactiveShell);
        run.pane.record(run.folder / "bytes");
        run.pane.type(latin1 + " " + slowed("-I in.txt -O out.txt") + "\n");
        ASSERT_TRUE(run.barGrowing());
        ASSERT_TRUE(run.painted(1)) << "the first draw";
        c.disturb(run);
        if (HasFatalFailure()) return;
        run.hurry();
        ASSERT_TRUE(run.finished());
        std::string bytes = recordedBytes(run.pane, run.folder / "bytes");
        ScreenGrid played;
        played.play(bytes);
        std::size_t first = played.firstLetterInLineDrawing;
        EXPECT_EQ(played.lettersInLineDrawing, 0)
            << testing::PrintToString(bytes.substr(first < 20 ? 0 : first - 20, 40));
        ScreenGrid expected = finishedScreen("\x1b[21;1H", changedIn(slowInput));
        std::vector<int> times = timeRows(expected);
        std::vector<std::string> rows = run.pane.rows();
        for (int row = 1; row <= 25; ++row) {
            std::string want = inLineDrawing(expected.text(row));
            std::string got = rows[static_cast<std::size_t>(row - 1)];
            if (std::find(times.begin(), times.end(), row) != times.end()) {
                want = want.substr(0, 27);
                got = got.substr(0, 27);
            }
            EXPECT_EQ(got, want) << "row " << row;
        }
    }
}

TEST(Screen, IsNotDrawnFromTheBackgroundAndAppearsInTheForeground) {
    SlowRun run(interactiveShell);
    run.pane.type(slowed("-I in.txt -O out.txt") + " &\n");
    ASSERT_TRUE(run.pane.waitForText("PLEASE WAIT"));
    // The pane's own process is the shell here; the program is its child.
    int pid = childProcess(run.pane.commandPid());
    ASSERT_GT(pid, 0);
    // Several blocks further, a program that drew from the background would have drawn.
    ASSERT_TRUE(TmuxPane::waitFor([&] { return fileOffset(pid, "in.txt") >= 4LL * 65536; }));
    run.pane.type("echo prompt stays\n");
    ASSERT_TRUE(run.pane.waitForText("prompt stays"));
    // The checks that follow look for something absent, so all output sent so far must have
    // reached the screen first.
    ASSERT_TRUE(run.pane.caughtUp());
    ScreenGrid background = captured(run.pane);
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(background.text(row).find("═"), std::string::npos) << "row " << row;
    EXPECT_EQ(yellowCells(background), 0);
    EXPECT_TRUE(run.pane.cursorVisible()) << "the shell's cursor is not hidden";
    run.pane.type("fg\n");
    // The hidden cursor is the sign that the program has taken the terminal. Hurrying before it
    // could let the run finish in the background, with no screen to compare.
    ASSERT_TRUE(TmuxPane::waitFor([&] { return !run.pane.cursorVisible(); }));
    run.hurry();
    ASSERT_TRUE(run.finished());
    expectFinishedAsUndisturbed(run.pane, slowInput);
}

TEST(Screen, KeepsTheSummaryWholeAfterAnErrorLine) {
    struct Case {
        const char* name;
        std::string arguments;
        std::string errors;
        std::uint64_t changed;
        int cells;
    };
    // The folder yields no input, hence no change and an empty bar. The full device fails on
    // writing only: the bar still fills its 50 cells, and four spaces turned into one tab count as
    // 3 bytes.
    const Case cases[] = {
        {"a folder as input", "-I sub -O out.txt",
         "tabulose: sub: Is a directory\ntabulose: out.txt: not written\n", 0, 0},
        {"a full output device", "-I in.txt -O /dev/full",
         "tabulose: /dev/full: No space left on device\n", 3, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        writeFile(folder / "in.txt", "x    y\n");
        ASSERT_EQ(::mkdir((folder / "sub").c_str(), 0755), 0);
        TmuxPane pane(run(c.arguments), folder.path);
        ASSERT_TRUE(pane.waitForEnd());
        EXPECT_EQ(pane.status(), 1);
        expectSameScreen(captured(pane), finishedScreen("\x1b[21;1H", c.changed, 80, 25, c.errors,
                                                        c.cells, c.cells > 0));
    }
}

TEST(Screen, IsShownBeforeASlowInputDeliversAnything) {
    TemporaryFolder folder;
    ASSERT_EQ(::mkfifo((folder / "in.fifo").c_str(), 0644), 0);
    // Opening for reading and writing does not wait for a reader on Linux, and the held end keeps
    // the program from seeing an end of input. O_CLOEXEC keeps the pane's processes from
    // inheriting it, which would delay that end after the close below.
    int writer = ::open((folder / "in.fifo").c_str(), O_RDWR | O_CLOEXEC);
    TmuxPane pane(run("-I in.fifo -O out.txt"), folder.path);
    EXPECT_TRUE(pane.waitForText("╚═══")) << "the whole box, with nothing read yet";
    // No byte has been written yet, so this is part of the box as first drawn and not progress
    // reached.
    EXPECT_TRUE(pane.waitForText("100%"));
    ASSERT_EQ(::write(writer, "a    b\n", 7), 7);
    ::close(writer);
    ASSERT_TRUE(pane.waitForEnd());
    EXPECT_TRUE(pane.waitForText("Number of byte(s) change          3"));
}

TEST(Screen, WithNoColorSendsNoColourButStillShowsTheBar) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", quickInput);
    TmuxPane pane("NO_COLOR=1 " + run("-I in.txt -O out.txt"), folder.path);
    ASSERT_TRUE(pane.waitForEnd());
    ScreenGrid expected = finishedScreen("\x1b[21;1H", changedIn(quickInput));
    ScreenGrid got = captured(pane);
    for (int row = 1; row <= 25; ++row) {
        // The bar is checked here through its block characters, since the next line demands the
        // default colour in all 80 columns.
        EXPECT_EQ(got.text(row), expected.text(row)) << "row " << row;
        EXPECT_EQ(got.colours(row), std::string(80, '.')) << "row " << row;
    }
}

} // namespace
