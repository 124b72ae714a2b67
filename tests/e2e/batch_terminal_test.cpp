// tabulose-batch with standard error on a real terminal, an 80x25 tmux pane: the
// progress line stands at the foot while the files go, with the files and bytes done of
// the total, the rate and the time left, and is gone when the summary comes; with
// standard error in a file there is none.
#include "support/run_program.hpp"
#include "support/tmux_pane.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <set>

namespace {

const std::string batch = BATCH_PATH;

// A tree whose one large file is read slowly, 50 ms for each 64 KiB.
void makeSlowTree(const TemporaryFolder& folder) {
    std::filesystem::create_directories(folder / "tree/sub");
    for (int index = 0; index < 20; ++index)
        writeFile(folder / ("tree/sub/f" + std::to_string(index) + ".txt"), "    x\n");
    writeFile(folder / "tree/slow.txt", codeLikeText(3000000));
}

std::string slowly(const std::string& arguments) {
    return "LD_PRELOAD=" + shellQuote(FAULTS_LIBRARY) +
           " ASAN_OPTIONS=verify_asan_link_order=0 TABULOSE_FAULT_FILE=slow.txt"
           " TABULOSE_FAULT=slow:50 " +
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

} // namespace
