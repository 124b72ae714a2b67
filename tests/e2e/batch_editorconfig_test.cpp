// tabulose-batch --editorconfig on a tree of nested .editorconfig files: each file's own
// settings decide whether its indentation becomes tabs, and how many spaces make one.
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
const std::string batch = BATCH_PATH;

struct Row {
    std::string name;
    std::string before;
    std::string after; // the same as before: left as it is
};

TEST(BatchEditorConfig, DecidesForEachFile) {
    TemporaryFolder folder;
    ProgramResult probe = runProgram(batch, {"--editorconfig", "--check", "none"}, folder.path);
    if (probe.status == 2) {
        // A build without the library says so, and does nothing else.
        EXPECT_EQ(probe.err.rfind("tabulose-batch: option '--editorconfig' is not in this build: "
                                  "it was built without libeditorconfig\n",
                                  0),
                  0u)
            << probe.err;
        GTEST_SKIP() << "built without libeditorconfig";
    }
    const std::pair<std::string, std::string> settings[] = {
        {".editorconfig", "root = true\n"
                          "[*]\nindent_style = space\n"
                          "[*.{c,h}]\nindent_style = tab\nindent_size = 4\n"
                          "[Makefile]\nindent_style = tab\nindent_size = tab\ntab_width = 8\n"
                          "[lib/**.go]\nindent_style = tab\n"
                          "[data[0-9].txt]\nindent_style = tab\nindent_size = 2\n"},
        // Below the top one, which still counts: only the size changes.
        {"sub/.editorconfig", "[*.c]\nindent_size = 2\n"},
        // A root of its own: nothing above it counts, and it says nothing.
        {"own/.editorconfig", "root = true\n[*.md]\nindent_style = tab\n"},
    };
    const Row rows[] = {
        {"a.c", "        x  = \"    \";\n", "\t\tx  = \"    \";\n"},
        {"a.h", "    int x;      // aligned\n", "\tint x;      // aligned\n"},
        {"a.py", "    x\n", "    x\n"},
        {"Makefile", "        cc    x\n", "\tcc    x\n"},
        {"sub/x.c", "     x\n", "\t\t x\n"},
        {"sub/x.py", "    x\n", "    x\n"},
        {"lib/deep/er/y.go", "    y\n", "\ty\n"},
        {"y.go", "    y\n", "    y\n"},
        {"data3.txt", "    d\n", "\t\td\n"},
        {"datax.txt", "    d\n", "    d\n"},
        {"own/x.c", "    x\n", "    x\n"},
        {"own/x.md", "    x\n", "\tx\n"},
    };
    auto makeTree = [&] {
        for (const auto& [name, bytes] : settings) {
            fs::create_directories(fs::path(folder / name).parent_path());
            writeFile(folder / name, bytes);
        }
        for (const Row& row : rows) {
            fs::create_directories(fs::path(folder / row.name).parent_path());
            writeFile(folder / row.name, row.before);
        }
    };
    makeTree();
    // The check names those that would change; -D says nothing where .editorconfig decides.
    ProgramResult checked =
        runProgram(batch, {"--editorconfig", "--check", "-D", "3", "-r", "."}, folder.path);
    EXPECT_EQ(checked.status, 1) << checked.err;
    for (const Row& row : rows) {
        bool listed = checked.out.find("./" + row.name + "\n") != std::string::npos;
        EXPECT_EQ(listed, row.before != row.after) << row.name << " in " << checked.out;
    }

    ProgramResult result = runProgram(batch, {"--editorconfig", "-D", "3", "-r", "."}, folder.path);
    EXPECT_EQ(result.status, 0) << result.err;
    for (const Row& row : rows)
        EXPECT_EQ(readFile(folder / row.name), row.after) << row.name;
    EXPECT_NE(result.err.find("7 converted, 0 unchanged, 8 skipped (8 without tabs in "
                              ".editorconfig)"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("a.py"), std::string::npos) << "said only with -v";

    // A line it cannot understand fails the files below it, and no other.
    writeFile(folder / "sub/.editorconfig", "[*.c\nindent_size = 2\n");
    writeFile(folder / "sub/x.c", "    x\n");
    writeFile(folder / "a.c", "    x\n");
    ProgramResult broken =
        runProgram(batch, {"--editorconfig", "-v", "sub/x.c", "a.c"}, folder.path);
    EXPECT_EQ(broken.status, 1) << broken.err;
    EXPECT_NE(broken.err.find("sub/x.c: cannot read its .editorconfig"), std::string::npos)
        << broken.err;
    EXPECT_EQ(readFile(folder / "sub/x.c"), "    x\n");
    EXPECT_EQ(readFile(folder / "a.c"), "\tx\n");
}

} // namespace
