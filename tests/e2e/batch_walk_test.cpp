// tabulose-batch's walk from the outside, on real trees: version-control folders left
// alone, links said as what they lead to, and a path too long for a line counted as a
// failure while the rest converts.
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;
const std::string batch = BATCH_PATH;

int shell(const std::string& folder, const std::string& commands) {
    return std::system(("cd '" + folder + "' && " + commands).c_str());
}

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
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
