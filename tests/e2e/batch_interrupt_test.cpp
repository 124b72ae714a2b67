// tabulose-batch interrupted in the middle of a tree: by SIGINT and SIGTERM, with
// unnamed files aside and with hidden names where the file system has no unnamed
// files, and by SIGKILL with unnamed files. Afterwards every file holds either what it held or its
// whole conversion, and no name is there that was not there before. The signal comes from the fault
// library's command once a slow file is half read, so that it lands mid-tree. Without
// its watcher of signals, a signal still ends the run, and so does one after the run.
#include "support/reference_conversion.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;
const std::string batch = BATCH_PATH;

std::map<std::string, std::string> contents(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[fs::relative(entry.path(), folder).generic_string()] =
            entry.is_regular_file() ? readFile(entry.path()) : "(folder)";
    return files;
}

struct Row {
    const char* name;
    int signal;
    const char* jobs;
    bool hiddenNames; // the file system makes no unnamed files
};

// clang-format off
const Row rows[] = {
    {"SIGINT, eight jobs", SIGINT, "8", false},
    {"SIGTERM, eight jobs, hidden names", SIGTERM, "8", true},
    {"SIGINT, one job, hidden names", SIGINT, "1", true},
    // One job, killed while it reads the slow file, never while it swaps one in; the
    // unnamed file aside goes with the process (a hidden name could not).
    {"SIGKILL, one job", SIGKILL, "1", false},
};
// clang-format on

TEST(BatchInterrupted, LeavesEveryFileWholeOldOrNewAndNoStrayFile) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        std::map<std::string, std::string> originals;
        for (int index = 0; index < 60; ++index) {
            std::string name = "tree/" + std::to_string(index % 4) + "/f" + std::to_string(index);
            fs::create_directories(fs::path(folder / name).parent_path());
            originals[name] = codeLikeText(20000 + static_cast<std::size_t>(index) * 3001);
        }
        originals["tree/2/slow.txt"] = codeLikeText(2 << 20);
        for (const auto& [name, bytes] : originals)
            writeFile(folder / name, bytes);
        auto before = contents(folder / "tree");

        Faults faults{"slow.txt", "command:1048576",
                      "kill -" + std::to_string(row.signal) + " $PPID; sleep 1"};
        if (row.hiddenNames) ::setenv("TABULOSE_FAULT_NO_TMPFILE", "1", 1);
        ProgramResult result = runWithFaults(FAULTS_LIBRARY, faults, batch,
                                             {"-q", "-r", "-j", row.jobs, "tree"}, folder.path);
        ::unsetenv("TABULOSE_FAULT_NO_TMPFILE");
        EXPECT_EQ(result.signal, row.signal) << result.err;

        auto after = contents(folder / "tree");
        std::set<std::string> namesBefore, namesAfter;
        for (const auto& entry : before)
            namesBefore.insert(entry.first);
        for (const auto& entry : after)
            namesAfter.insert(entry.first);
        EXPECT_EQ(namesAfter, namesBefore) << "no name more, no name less";
        for (const auto& [name, bytes] : originals) {
            const std::string& now = after[name.substr(std::string("tree/").size())];
            bool whole = now == bytes || now == referenceConvert(bytes, 4).output;
            EXPECT_TRUE(whole) << name << " is neither as it was nor fully converted";
        }
        EXPECT_EQ(after["2/slow.txt"], originals["tree/2/slow.txt"])
            << "interrupted, left as it was";
    }
}

// Its watcher of fatal signals could not be started: a signal then acts at once, as on
// any program, rather than never. The run dies by it, and the file it was on is as it
// was, its unnamed copy aside gone with the process.
TEST(BatchInterrupted, DiesByTheSignalAtOnceWithoutItsWatcher) {
    TemporaryFolder folder;
    const std::string text = codeLikeText(2 << 20);
    writeFile(folder / "slow.txt", text);
    Faults faults{"slow.txt", "command:1048576", "kill -TERM $PPID"};
    faults.noFirstThread = true;
    ProgramResult result =
        runWithFaults(FAULTS_LIBRARY, faults, batch, {"-q", "slow.txt"}, folder.path);
    EXPECT_EQ(result.signal, SIGTERM) << result.err;
    auto after = contents(folder.path);
    EXPECT_EQ(after.size(), 1u) << "no name more";
    EXPECT_TRUE(after["slow.txt"] == text);
}

// A signal once every file is done, as the summary is written: no run is left to stop,
// and the process ends by it at once, its files converted.
TEST(BatchInterrupted, DiesByASignalThatComesAfterTheRun) {
    TemporaryFolder folder;
    writeFile(folder / "a.txt", "        x\n");
    Faults faults;
    faults.signalAfterStandardError = SIGTERM;
    ProgramResult result = runWithFaults(FAULTS_LIBRARY, faults, batch, {"a.txt"}, folder.path);
    EXPECT_EQ(result.signal, SIGTERM) << result.err;
    EXPECT_NE(result.err.find("1 converted"), std::string::npos) << result.err;
    EXPECT_EQ(readFile(folder / "a.txt"), "\t\tx\n");
}

} // namespace
