// tabulose-batch's walk from the outside, on real trees: version-control folders left
// alone, the copies that killed runs leave said and kept, links said as what they lead
// to, and a path too long for a line counted as a failure while the rest converts.
#include "support/file_states.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;
const std::string batch = BATCH_PATH;
const std::string tabulose = TABULOSE_PATH;

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The hidden names in a folder, as a killed run leaves them.
std::vector<std::string> hiddenNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(".tabulose-", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What each name in the folder holds, sorted.
std::vector<std::string> contents(const std::string& folder,
                                  const std::vector<std::string>& names) {
    std::vector<std::string> held;
    held.reserve(names.size());
    for (const std::string& name : names)
        held.push_back(readFile(std::string(folder).append("/").append(name)));
    std::sort(held.begin(), held.end());
    return held;
}

const std::string indented = "    x\n";
const std::string converted = "\tx\n";

// A repository's own folders are not walked into unless asked for or named, and say
// nothing; what is beside them converts.
TEST(BatchWalk, LeavesVersionControlFoldersAloneUnlessAskedOrNamed) {
    const char* kept[] = {"tree/.git/hooks/pre-commit.sample",
                          "tree/.hg/hgrc",
                          "tree/src/.svn/x",
                          "tree/.bzr/y",
                          "tree/_darcs/z",
                          "tree/src/CVS/Entries"};
    struct Row {
        std::vector<std::string> arguments;
        bool walked; // the version-control folders
        std::string summary;
    };
    const Row rows[] = {
        {{"-r", "tree"}, false, "2 converted, 0 unchanged, 0 skipped, 0 failed, 6 bytes changed"},
        {{"-r", "--vcs-folders", "tree"},
         true,
         "8 converted, 0 unchanged, 0 skipped, 0 failed, 24 bytes changed"},
        {{"-r", "tree", "tree/.git", "tree/src/CVS"},
         false,
         "4 converted, 0 unchanged, 0 skipped, 0 failed, 12 bytes changed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        TemporaryFolder folder;
        for (const char* name : kept) {
            fs::create_directories(fs::path(folder / name).parent_path());
            writeFile(folder / name, indented);
        }
        writeFile(folder / "tree/a.py", indented);
        writeFile(folder / "tree/src/b.c", indented);
        ProgramResult result = runProgram(batch, row.arguments, folder.path);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "tabulose-batch: " + row.summary + "\n");
        EXPECT_EQ(readFile(folder / "tree/a.py"), converted);
        EXPECT_EQ(readFile(folder / "tree/src/b.c"), converted);
        bool named = row.arguments.size() > 2 && !row.walked;
        for (const char* name : kept) {
            std::string path = name;
            bool walked = row.walked || (named && (path.rfind("tree/.git/", 0) == 0 ||
                                                   path.rfind("tree/src/CVS/", 0) == 0));
            EXPECT_EQ(readFile(folder / name), walked ? converted : indented) << name;
        }
    }
}

// What a tabulose killed at its worst moment leaves, on a file system with unnamed
// files too: the replaced output, and with -K the input, each under a hidden name. A
// walk says each, whatever --include says, converts none and removes none.
TEST(BatchWalk, SaysTheCopiesThatKilledRunsLeftAndKeepsThem) {
    TemporaryFolder folder;
    fs::create_directories(folder / "tree");
    writeFile(folder / "tree/in.txt", "    new\n");
    writeFile(folder / "tree/out.txt", "    old\n");
    writeFile(folder / "tree/k.txt", "    kept\n");
    Faults killed;
    killed.raiseAtUnlink = SIGKILL;
    const std::vector<std::vector<std::string>> runs = {
        {"-S", "-I", "in.txt", "-O", "out.txt"}, {"-S", "-K", "-I", "k.txt", "-O", "k.tabs"}};
    for (const auto& arguments : runs) {
        ProgramResult run =
            runWithFaults(FAULTS_LIBRARY, killed, tabulose, arguments, folder / "tree");
        ASSERT_EQ(run.signal, SIGKILL) << run.err;
    }
    std::vector<std::string> left = hiddenNames(folder / "tree");
    ASSERT_EQ(left.size(), 2u) << "the old out.txt and k.txt, each under a hidden name";
    const std::vector<std::string> held = {"    kept\n", "    old\n"};
    EXPECT_EQ(contents(folder / "tree", left), held);

    const std::vector<std::string> said = {
        "tabulose-batch: tree/" + left[0] + ": skipped: left by an interrupted run",
        "tabulose-batch: tree/" + left[1] + ": skipped: left by an interrupted run"};
    struct Row {
        std::vector<std::string> arguments;
        std::vector<std::string> lines; // beside the summary
        std::string summary;
    };
    const Row rows[] = {
        {{"-r", "--include=*.py", "tree"},
         said,
         "0 converted, 0 unchanged, 2 skipped (2 left by interrupted runs), 0 failed, 0 bytes "
         "changed"},
        {{"tree/" + left[0]},
         {said[0]},
         "0 converted, 0 unchanged, 1 skipped (1 left by an interrupted run), 0 failed, 0 bytes "
         "changed"},
        {{"-r", "--exclude=.tabulose-*", "--include=*.py", "tree"},
         {},
         "0 converted, 0 unchanged, 0 skipped, 0 failed, 0 bytes changed"},
        {{"-q", "-r", "tree"}, {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        ProgramResult result = runProgram(batch, row.arguments, folder.path);
        EXPECT_EQ(result.status, 0) << result.err;
        std::vector<std::string> lines = row.lines;
        if (!row.summary.empty()) lines.push_back("tabulose-batch: " + row.summary);
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(sortedLines(result.err), lines);
        EXPECT_EQ(hiddenNames(folder / "tree"), left) << "none removed";
    }
    EXPECT_EQ(contents(folder / "tree", left), held) << "none converted";
}

// Its own jobs' copies, under hidden names for the whole writing where the file system
// has no unnamed files, are never taken for copies left behind, however many jobs list
// and write the same folders at once.
TEST(BatchWalk, NeverTakesItsOwnJobsCopiesForLeftovers) {
    TemporaryFolder folder;
    fs::create_directories(folder / "tree");
    for (int index = 0; index < 3000; ++index)
        writeFile(folder / ("tree/f" + std::to_string(index) + ".txt"), indented);
    Faults named;
    named.noUnnamedFiles = true;
    ProgramResult result =
        runWithFaults(FAULTS_LIBRARY, named, batch, {"-r", "-j", "8", "tree"}, folder.path);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "tabulose-batch: 3000 converted, 0 unchanged, 0 skipped, 0 failed, "
                          "9000 bytes changed\n");
    EXPECT_EQ(hiddenNames(folder / "tree"), std::vector<std::string>{});
}

// A link is said as what it leads to would be taken: a folder whatever --include says,
// named or found; a file as its name is taken.
TEST(BatchWalk, SaysALinkAsWhatItLeadsToWouldBeTaken) {
    TemporaryFolder folder;
    ASSERT_EQ(shell(folder.path,
                    "mkdir -p lk/real lk/tree && ln -s real lk/link && "
                    "ln -s ../real lk/tree/folder && ln -s ../real/a.c lk/tree/a.c && "
                    "ln -s ../real/a.c lk/tree/a.py && printf '    a\\n' >lk/real/a.c"),
              0);
    struct Row {
        std::vector<std::string> arguments;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {{"-v", "-r", "--include=*.c", "link"},
         {"tabulose-batch: 0 converted, 0 unchanged, 1 skipped (1 symbolic link), 0 failed, 0 "
          "bytes changed",
          "tabulose-batch: link: skipped: symbolic link"}},
        {{"-r", "--include=*.c", "tree"},
         {"tabulose-batch: 0 converted, 0 unchanged, 2 skipped (2 symbolic links), 0 failed, 0 "
          "bytes changed",
          "tabulose-batch: tree/a.c: skipped: symbolic link",
          "tabulose-batch: tree/folder: skipped: symbolic link"}},
        {{"-r", "--exclude=folder", "--exclude=*.c", "tree"},
         {"tabulose-batch: 0 converted, 0 unchanged, 1 skipped (1 symbolic link), 0 failed, 0 "
          "bytes changed",
          "tabulose-batch: tree/a.py: skipped: symbolic link"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        ProgramResult result = runProgram(batch, row.arguments, folder / "lk");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(sortedLines(result.err), row.lines);
    }
    EXPECT_EQ(readFile(folder / "lk/real/a.c"), "    a\n");
}

// A folder deeper than a line can name is a failure, status 1, counted and named from
// its path's start; the files above it are converted.
TEST(BatchWalk, CountsAPathTooLongAsAFailureAndConvertsTheRest) {
    TemporaryFolder folder;
    // Made a folder at a time from inside, as no one path may be that long: a.txt at
    // 3,829 bytes from the top, the folder below the next one at 4,225.
    std::string name(200, 'd');
    ASSERT_EQ(shell(folder.path, "mkdir tree && cd tree && for i in $(seq 19); do mkdir " + name +
                                     " && cd " + name +
                                     " || exit 1; done && printf '    a\\n' >a.txt "
                                     "&& mkdir -p " +
                                     name + "/" + name + " && printf '    b\\n' >" + name + "/" +
                                     name + "/b.txt"),
              0);
    ProgramResult result = runProgram(batch, {"-r", "tree"}, folder.path);
    EXPECT_EQ(result.status, 1);
    std::vector<std::string> lines = sortedLines(result.err);
    ASSERT_EQ(lines.size(), 2u) << result.err;
    EXPECT_EQ(lines[0], "tabulose-batch: 1 converted, 0 unchanged, 0 skipped, 1 failed, 3 bytes "
                        "changed");
    std::string deep = "tree";
    for (int level = 0; level < 21; ++level)
        deep += "/" + name;
    EXPECT_EQ(lines[1].rfind("tabulose-batch: " + deep.substr(0, 1000), 0), 0u);
    std::string deepest;
    for (int level = 0; level < 19; ++level)
        deepest += name + "/";
    EXPECT_EQ(shell(folder / "tree", "cd " + deepest.substr(0, deepest.size() - 1) +
                                         " && test \"$(cat a.txt)\" = \"$(printf '\\ta')\""),
              0);
}

} // namespace
