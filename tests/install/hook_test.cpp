// The commit hooks on a real git repository: the README's plain hook, and the entries of
// .pre-commit-hooks.yaml run as the pre-commit framework runs them, the staged names
// after the entry and its args (by default "--", which ends the options).
#include "shell.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A repository with tabulose-batch on the PATH of every command run in it.
struct Repository {
    // Holds bin and repo side by side, so the link to the program lies outside the work tree and
    // "git add ." cannot stage it.
    TemporaryFolder folder;
    // Put before each command by run; the constructor must fill it before its own first run, or
    // git init would act in the caller's folder.
    std::string inside;
    Repository() {
        fs::create_directory(folder / "bin");
        fs::create_symlink(BATCH_PATH, folder / "bin/tabulose-batch");
        fs::create_directory(folder / "repo");
        // The PATH assignment is a step of its own in the && chain, so it holds for all that
        // follows, and git passes it on to the hooks it starts. "$PATH" is left for the shell to
        // expand.
        inside = "cd " + shellWord(folder / "repo") + " && PATH=" + shellWord(folder / "bin") +
                 ":\"$PATH\" && ";
        // The commits need a name and an address, and signing is turned off here so that a user's
        // global git settings cannot make them fail.
        run("git init -q . && git config user.name T && git config user.email t@example.org"
            " && git config commit.gpgsign false");
    }
    Shell run(const std::string& command) const { return shell(inside + command); }
    std::string path(const std::string& name) const { return folder / ("repo/" + name); }
};

// The entry of the hook with that id, folded as YAML folds a ">-" scalar.
std::string hookEntry(const std::string& id) {
    // Reads line by line, relying on the file's exact indentation rather than a YAML parser. An
    // unknown id gives an empty string, which the callers assert against.
    std::istringstream yaml(readFile(std::string(TABULOSE_SOURCE_DIR) + "/.pre-commit-hooks.yaml"));
    bool inHook = false;
    bool folded = false;
    std::string entry;
    for (std::string line; std::getline(yaml, line);) {
        if (line.rfind("- id: ", 0) == 0) {
            if (inHook) break;
            // The whole line is compared, so "tabulose" does not also match "tabulose-check".
            inHook = line == "- id: " + id;
        } else if (inHook && folded && line.rfind("    ", 0) == 0) {
            if (!entry.empty()) entry += ' ';
            entry.append(line, 4);
        } else if (inHook && line.rfind("  entry: ", 0) == 0) {
            entry = line.substr(9);
            // A plain entry is complete on this line; for ">-" the marker is dropped and the lines
            // indented by four spaces are joined by single spaces.
            folded = entry == ">-";
            if (folded) entry.clear();
        } else {
            // Ends the folding, so that indented lines under a later key are not taken into the
            // entry.
            folded = false;
        }
    }
    return entry;
}

TEST(CommitHook, TheReadmesHookRefusesACommitThatWouldChange) {
    std::string hook = readmeBlock("pre-commit hook");
    ASSERT_NE(hook, "");
    Repository repository;
    writeFile(repository.path(".git/hooks/pre-commit"), hook);
    // git passes over a hook that is not executable, and the commit would then go through.
    fs::permissions(repository.path(".git/hooks/pre-commit"), fs::perms::owner_all);
    writeFile(repository.path("a b.py"), "def f():\n    pass\n");
    // A name with a newline shows whether the hook passes names on whole; its content has nothing
    // to convert.
    writeFile(repository.path("new\nline.c"), "int x;\n");
    writeFile(repository.path("tabs.c"), "\tint x;\n");

    Shell refused = repository.run("git add . && git commit -q -m one");
    EXPECT_NE(refused.status, 0) << refused.output;
    EXPECT_NE(refused.output.find("a b.py\n"), std::string::npos) << refused.output;
    EXPECT_EQ(refused.output.find("tabs.c"), std::string::npos) << refused.output;
    EXPECT_NE(repository.run("git rev-parse -q --verify HEAD").status, 0) << "nothing committed";

    // Unstaged, it no longer counts; converted, it passes.
    Shell partial = repository.run("git reset -q 'a b.py' && git commit -q -m one");
    EXPECT_EQ(partial.status, 0) << partial.output;
    // The reset left "a b.py" in the work tree, so it can be converted there and staged again.
    EXPECT_EQ(
        repository.run("tabulose-batch -q 'a b.py' && git add . && git commit -q -m two").status,
        0);
    EXPECT_EQ(readFile(repository.path("a b.py")), "def f():\n\tpass\n");
}

TEST(CommitHook, ThePreCommitFrameworksHooksCheckAndConvertTheStagedFiles) {
    const std::string check = hookEntry("tabulose-check");
    const std::string fix = hookEntry("tabulose");
    ASSERT_NE(check, "");
    ASSERT_NE(fix, "");
    // The quotes keep the space and the real newline inside one argument each; "-dash.c" would be
    // read as options without the "--" before the names.
    const std::string names = " 'a b.py' '-dash.c' 'line\nbreak.c' ok.c";
    const struct {
        const char* name;
        std::string command;
        int status;
        // Four spaces inside quotes and four at a line's start tell the modes apart: the plain
        // fixer turns both into tabs, --leading only the second.
        std::string spaced; // "a b.py" after the run
        std::string dashed; // "-dash.c" after the run
    } cases[] = {
        {"the check", check + " --" + names, 1, "x = \"    \"\n    y\n", "    int x;\n"},
        {"the check, indentation only", check + " --leading --" + names, 1, "x = \"    \"\n    y\n",
         "    int x;\n"},
        {"the fixer", fix + " --" + names, 0, "x = \"\t\"\n\ty\n", "\tint x;\n"},
        {"the fixer with options", fix + " --leading --" + names, 0, "x = \"    \"\n\ty\n",
         "\tint x;\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A new repository for each row, since the fixers rewrite the files that the next row
        // needs unconverted.
        Repository repository;
        writeFile(repository.path("a b.py"), "x = \"    \"\n    y\n");
        writeFile(repository.path("-dash.c"), "    int x;\n");
        writeFile(repository.path("line\nbreak.c"), "\tx;\n");
        writeFile(repository.path("ok.c"), "x;\n");
        ASSERT_EQ(repository.run("git add -- .").status, 0);
        Shell result = repository.run(row.command);
        EXPECT_EQ(result.status, row.status) << row.command << "\n" << result.output;
        EXPECT_EQ(readFile(repository.path("a b.py")), row.spaced);
        EXPECT_EQ(readFile(repository.path("-dash.c")), row.dashed);
        if (row.status == 1) {
            EXPECT_NE(result.output.find("a b.py\n"), std::string::npos) << result.output;
        }
        EXPECT_EQ(readFile(repository.path("ok.c")), "x;\n");
    }
}

} // namespace
