// tabulose-batch with standard error on a real terminal, a tmux pane: the progress
// line stands at the foot while the files go, with the files and bytes done of the
// total, the rate and the time left, and is gone when the summary comes; with standard
// error in a file there is none. It fits the terminal however its width changes, keys
// typed meanwhile neither show nor stay in it, and the terminal's mode is as found at
// every end, at a stop, and from the background.
#include "support/processes.hpp"
#include "support/run_program.hpp"
#include "support/tmux_pane.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <set>

namespace {

const std::string batch = BATCH_PATH;

// A tree whose one large file is read slowly, 50 ms for each 64 KiB (3 MB for 2.3 s),
// until the file "fast" appears.
void makeSlowTree(const TemporaryFolder& folder, std::size_t slowSize = 3000000) {
    std::filesystem::create_directories(folder / "tree/sub");
    for (int index = 0; index < 20; ++index)
        writeFile(folder / ("tree/sub/f" + std::to_string(index) + ".txt"), "    x\n");
    writeFile(folder / "tree/slow.txt", codeLikeText(slowSize));
}

std::string slowly(const std::string& arguments) {
    return "LD_PRELOAD=" + shellQuote(FAULTS_LIBRARY) +
           " ASAN_OPTIONS=verify_asan_link_order=0 TABULOSE_FAULT_FILE=slow.txt"
           " TABULOSE_FAULT=slow:50 TABULOSE_FAULT_SLOW_UNTIL=fast " +
           shellQuote(batch) + " " + arguments;
}

TEST(BatchTerminal, ShowsTheProgressAtTheFootAndClearsItForTheSummary) {
    TemporaryFolder folder;
    makeSlowTree(folder);
    TmuxPane pane(slowly("-r tree"), folder.path, ":", 100, 25);
    const std::regex progress(
        "^[0-9]+ of 21 files, [0-9.]+ [KM]iB of 2\\.9 MiB, [0-9.]+ [KM]?i?B/s, 0:[0-9]{2} left *$");
    std::set<std::string> shown;
    bool seen = TmuxPane::waitFor([&] {
        for (const std::string& row : pane.rows()) {
            if (std::regex_match(row, progress)) return true;
            if (!row.empty()) shown.insert(row);
        }
        return false;
    });
    EXPECT_TRUE(seen) << testing::PrintToString(shown);
    ASSERT_TRUE(pane.waitForEnd());
    EXPECT_EQ(pane.status(), 0);
    std::vector<std::string> rows = pane.rows();
    EXPECT_TRUE(std::regex_match(
        rows[0], std::regex("tabulose-batch: 21 converted, 0 unchanged, 0 skipped, 0 failed, "
                            "[0-9]+ bytes changed")))
        << testing::PrintToString(rows);
    for (std::size_t row = 1; row < rows.size(); ++row)
        EXPECT_EQ(rows[row], "") << "row " << row << ": nothing of the progress line is left";
}

// Each run beside a twin on the terminal: the files stay slow until the twin has drawn
// its line three times, so the quiet runs had the same time to draw theirs.
TEST(BatchTerminal, DrawsNoProgressLineWhenQuietOrWhenStandardErrorIsAFile) {
    TemporaryFolder twinFolder;
    makeSlowTree(twinFolder);
    const std::string release = twinFolder / "release";
    auto untilReleased = [&](const std::string& arguments) {
        return "TABULOSE_FAULT_SLOW_UNTIL=" + shellQuote(release) + " " + slowly(arguments);
    };
    std::vector<const char*> cases = {"-q -r tree", "-r tree 2>err.txt"};
    std::vector<std::unique_ptr<TemporaryFolder>> folders;
    std::vector<std::unique_ptr<TmuxPane>> panes;
    for (const char* arguments : cases) {
        folders.push_back(std::make_unique<TemporaryFolder>());
        makeSlowTree(*folders.back());
        panes.push_back(std::make_unique<TmuxPane>(untilReleased(arguments), folders.back()->path));
    }
    TmuxPane twin(untilReleased("-r tree"), twinFolder.path);
    std::vector<std::vector<std::string>> seen(cases.size());
    auto look = [&] {
        for (std::size_t index = 0; index < panes.size(); ++index)
            for (const std::string& row : panes[index]->rows())
                if (!row.empty()) seen[index].push_back(row);
    };
    std::set<std::string> drawn;
    EXPECT_TRUE(TmuxPane::waitFor([&] {
        look();
        for (const std::string& row : twin.rows())
            if (!row.empty()) drawn.insert(row);
        return drawn.size() >= 3;
    })) << "the twin draws its line";
    writeFile(release, "");
    for (std::size_t index = 0; index < panes.size(); ++index) {
        SCOPED_TRACE(cases[index]);
        EXPECT_TRUE(TmuxPane::waitFor([&] {
            look();
            return panes[index]->ended();
        }));
        EXPECT_EQ(seen[index], std::vector<std::string>{}) << "the pane stays blank";
    }
}

const std::regex progressLine("[0-9]+ of [0-9]+\\+? files, .*");
const std::string summaryLine =
    "tabulose-batch: 21 converted, 0 unchanged, 0 skipped, 0 failed, [0-9]+ bytes changed";

// The rows that hold anything, without their trailing blanks.
std::vector<std::string> written(const TmuxPane& pane) {
    std::vector<std::string> rows;
    for (std::string row : pane.rows()) {
        row.erase(row.find_last_not_of(' ') + 1);
        if (!row.empty()) rows.push_back(row);
    }
    return rows;
}

// A pane noting the terminal's mode around a command in a folder with the slow tree,
// whose slow file lasts until the test hurries it.
struct BatchRun {
    TemporaryFolder folder;
    std::unique_ptr<TmuxPane> pane;
    explicit BatchRun(const std::string& command) {
        makeSlowTree(folder, 30000000);
        pane = std::make_unique<TmuxPane>(noteModeBefore + command, folder.path, noteModeAfter, 100,
                                          25);
    }
    // The last row that holds anything is the progress line.
    bool lineShown() const {
        return TmuxPane::waitFor([&] {
            std::vector<std::string> rows = written(*pane);
            return !rows.empty() && std::regex_match(rows.back(), progressLine);
        });
    }
    void hurry() const { writeFile(folder / "fast", ""); }
    std::string file(const std::string& name) const { return readFile(folder / name); }
};

struct Row {
    const char* name;
    std::string command;
    std::function<void(BatchRun&)> during;
    std::vector<int> statuses; // as the shell gives them; where two signals race, either
    std::string shown;         // the rows that hold anything at the end, a line each, as a pattern
    std::string left;          // what the shell finds in its input afterwards
};

// Keys the terminal keeps in its input while the line stands.
void typeKeys(BatchRun& run) {
    ASSERT_TRUE(run.lineShown());
    run.pane->type("abc");
    run.pane->sendKeys("Enter");
}

void signalled(BatchRun& run, const std::vector<int>& signals) {
    typeKeys(run);
    int pid = run.pane->commandPid();
    ASSERT_GT(pid, 0);
    for (int signalNumber : signals)
        ::kill(pid, signalNumber);
}

const Row rows[] = {
    // Rows above the line, as a shell's command line stands there: a narrower pane that
    // wraps the line anew moves a row into tmux's history for each row it adds, and
    // keeps the cursor at the line's start only while that row stays on the screen.
    {"shrunk to 60 and 40 columns and grown again, with keys typed",
     "printf 'above\\nabove\\n'; " + slowly("-r tree"),
     [](BatchRun& run) {
         typeKeys(run);
         for (int width : {60, 40, 100}) {
             run.pane->resize(width, 25);
             std::vector<std::string> seen;
             EXPECT_TRUE(TmuxPane::waitFor([&] {
                 seen = written(*run.pane);
                 seen.erase(seen.begin(), std::find_if(seen.begin(), seen.end(),
                                                       [](auto& row) { return row != "above"; }));
                 return seen.size() == 1 && static_cast<int>(seen[0].size()) < width &&
                        std::regex_match(seen[0], progressLine);
             })) << width
                 << " columns: the line cut to fit, nothing else: " << testing::PrintToString(seen);
         }
         run.hurry();
     },
     {0},
     "(above\n)*" + summaryLine,
     "abc\n"},
    {"a file that fails",
     slowly("-r tree missing.txt"),
     [](BatchRun& run) {
         typeKeys(run);
         run.hurry();
     },
     {1},
     "tabulose-batch: missing.txt: No such file or directory\n"
     "tabulose-batch: 21 converted, 0 unchanged, 0 skipped, 1 failed, [0-9]+ bytes changed",
     "abc\n"},
    {"a wrong command line",
     slowly("--frobnicate tree"),
     nullptr,
     {2},
     "tabulose-batch: unknown option '--frobnicate'\n"
     "Try 'tabulose-batch --help' for more information\\.",
     ""},
    // The terminal drops what was typed ahead when it sends SIGINT.
    {"Ctrl-C",
     slowly("-r tree"),
     [](BatchRun& run) {
         typeKeys(run);
         run.pane->sendKeys("C-c");
     },
     {128 + SIGINT},
     "",
     ""},
    // The shell says how it ended, on a row of its own.
    {"SIGTERM",
     slowly("-r tree"),
     [](BatchRun& run) { signalled(run, {SIGTERM}); },
     {128 + SIGTERM},
     "Terminated",
     "abc\n"},
    {"SIGHUP",
     slowly("-r tree"),
     [](BatchRun& run) { signalled(run, {SIGHUP}); },
     {128 + SIGHUP},
     "Hangup",
     "abc\n"},
    // The second comes while the jobs end their files, and ends the process at once.
    {"SIGINT, then SIGTERM at once",
     slowly("-r tree"),
     [](BatchRun& run) {
         signalled(run, {SIGINT, SIGTERM});
     },
     {128 + SIGTERM, 128 + SIGINT},
     "(Terminated)?",
     "abc\n"},
};

void expectEnd(const Row& row) {
    BatchRun run(row.command);
    if (row.during) row.during(run);
    ASSERT_TRUE(run.pane->waitForEnd());
    EXPECT_NE(std::find(row.statuses.begin(), row.statuses.end(), run.pane->status()),
              row.statuses.end())
        << run.pane->status();
    std::string shown;
    for (const std::string& line : written(*run.pane))
        shown += (shown.empty() ? "" : "\n") + line;
    EXPECT_TRUE(std::regex_match(shown, std::regex(row.shown))) << shown;
    EXPECT_EQ(run.file("mode.after"), run.file("mode.before"));
    EXPECT_EQ(run.file("left.txt"), row.left) << "what the shell found";
}

TEST(BatchTerminal, EndsWithTheSummaryAloneAndTheTerminalAsFound) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expectEnd(row);
    }
}

// With job control from an interactive shell that leaves the terminal's mode as its jobs
// leave it, as dash does: a stop gives the echo back to the shell and fg takes it again;
// from the background nothing is drawn and the mode is not touched, which would stop the
// process, until fg.
TEST(BatchTerminal, GivesTheEchoBackAtAStopAndTouchesNothingFromTheBackground) {
    if (std::system("command -v dash >/dev/null") != 0) GTEST_SKIP() << "no dash";
    struct Case {
        const char* name;
        const char* ending;                   // of the command line
        void (*away)(BatchRun& run, int pid); // the job stopped or in the background, then fg
    };
    const Case cases[] = {
        {"Ctrl-Z and fg", "\n",
         [](BatchRun& run, int) {
             ASSERT_TRUE(run.lineShown());
             EXPECT_FALSE(run.pane->echoes()) << "while the line is shown";
             run.pane->sendKeys("C-z");
             ASSERT_TRUE(run.pane->waitForText("Stopped"));
             run.pane->type("stty -g >mode.stopped\n");
             ASSERT_TRUE(TmuxPane::waitFor([&] { return run.file("mode.stopped").size() > 1; }));
             EXPECT_EQ(run.file("mode.stopped"), run.file("mode.before")) << "while stopped";
         }},
        {"the background", " &\n",
         [](BatchRun& run, int pid) {
             // Several ticks of the line later, a program that drew or set the mode from
             // the background would have done so, and been stopped for the mode.
             ASSERT_TRUE(
                 TmuxPane::waitFor([&] { return fileOffset(pid, "slow.txt") >= 8LL * 65536; }));
             EXPECT_NE(processState(pid), 'T');
             for (const std::string& row : written(*run.pane))
                 EXPECT_FALSE(std::regex_match(row, progressLine)) << row;
             EXPECT_TRUE(run.pane->echoes());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchRun run("PS1= dash -i");
        run.pane->type(slowly("-r tree") + c.ending);
        int pid = 0;
        ASSERT_TRUE(
            TmuxPane::waitFor([&] { return (pid = childProcess(run.pane->commandPid())) > 0; }));
        c.away(run, pid);
        if (HasFatalFailure()) return;
        run.pane->type("fg\n");
        ASSERT_TRUE(run.lineShown());
        EXPECT_TRUE(TmuxPane::waitFor([&] { return !run.pane->echoes(); })) << "after fg";
        run.hurry();
        ASSERT_TRUE(run.pane->waitForText("tabulose-batch: 21 converted"));
        run.pane->type("exit\n");
        ASSERT_TRUE(run.pane->waitForEnd());
        EXPECT_EQ(run.file("mode.after"), run.file("mode.before"));
    }
}

} // namespace
