// tabulose-batch's walk from the outside, on real trees: version-control folders left
// alone unless asked for or named.
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
const std::string batch = BATCH_PATH;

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

} // namespace
