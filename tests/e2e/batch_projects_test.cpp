// tabulose-batch where projects use it: a check for CI with its list and statuses,
// indentation only, a filter, and a list of names from find -print0 or git ls-files -z.
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
const std::string batch = BATCH_PATH;

using Tree = std::vector<std::pair<std::string, std::string>>;

void makeTree(const TemporaryFolder& folder, const Tree& tree) {
    for (const auto& [name, bytes] : tree) {
        fs::create_directories(fs::path(folder / name).parent_path());
        writeFile(folder / name, bytes);
    }
}

std::vector<std::string> sorted(const std::string& text, char end) {
    std::vector<std::string> names;
    std::istringstream stream(text);
    for (std::string name; std::getline(stream, name, end);)
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

// The check names the files that would change and nothing else, changes none, and
// answers with its status; a NUL after the first run still keeps a file as it is.
TEST(BatchCheck, NamesExactlyTheFilesThatWouldChange) {
    const Tree tree = {
        {"indented.c", "int x;\n    return;\n"},
        {"aligned.c", "int x;   // three\n"},
        {"late.txt", std::string(3 << 20, 'x') + "\n    y\n"},
        {"deep/inside.py", "def f():\n\tpass\n        x\n"},
        {"binary.o", "    x\n" + std::string(1, '\0')},
        {"name with space", "x\t    y\n"},
        {"line\nbreak", "x  \n"},
        {"line\nbreak2", "    x\n"},
    };
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> listed;
        int status;
    };
    const Case cases[] = {
        {"a tree",
         {"--check", "-r", "."},
         {"./deep/inside.py", "./indented.c", "./late.txt", "./line\nbreak2", "./name with space"},
         1},
        {"-D 3 takes the aligned file too",
         {"--check", "-D", "3", "-r", "."},
         {"./aligned.c", "./deep/inside.py", "./indented.c", "./late.txt", "./line\nbreak2",
          "./name with space"},
         1},
        {"indentation only leaves the run after a word",
         {"--check", "--leading", "-r", "."},
         {"./deep/inside.py", "./indented.c", "./late.txt", "./line\nbreak2"},
         1},
        {"forced, the binary file too",
         {"--check", "-f", "-r", "deep", "binary.o"},
         {"binary.o", "deep/inside.py"},
         1},
        {"files that would not change", {"--check", "aligned.c", "binary.o"}, {}, 0},
        {"a file that fails", {"--check", "aligned.c", "missing"}, {}, 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        makeTree(folder, tree);
        for (bool nul : {false, true}) {
            std::vector<std::string> arguments = row.arguments;
            if (nul) arguments.insert(arguments.begin(), "-z");
            ProgramResult result = runProgram(batch, arguments, folder.path);
            EXPECT_EQ(result.status, row.status) << result.err;
            std::vector<std::string> listed = sorted(result.out, nul ? '\0' : '\n');
            if (nul) {
                EXPECT_EQ(listed, row.listed);
                EXPECT_TRUE(result.out.empty() || result.out.back() == '\0');
            } else {
                // A name with a line break spans two lines: the same bytes, ended so.
                std::string joined;
                for (const std::string& name : row.listed)
                    joined += name + "\n";
                std::string out = result.out;
                std::sort(joined.begin(), joined.end());
                std::sort(out.begin(), out.end());
                EXPECT_EQ(out, joined);
            }
        }
        for (const auto& [name, bytes] : tree)
            EXPECT_EQ(readFile(folder / name), bytes) << name << " is untouched";
    }
}

TEST(BatchCheck, AWrongCommandLineIsStatusTwo) {
    const std::vector<std::vector<std::string>> lines = {
        {"--check", "--dry-run", "."},          {"--check"},
        {"--check", "--files0-from=list", "x"}, {"--check", "-", "-"},
        {"--check", "--jobs=0", "."},
    };
    for (const auto& arguments : lines) {
        TemporaryFolder folder;
        ProgramResult result = runProgram(batch, arguments, folder.path);
        EXPECT_EQ(result.status, 2) << arguments[1] << ": " << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// Indentation only: runs before a line's first other byte, tabs among them, by -D as
// elsewhere; alignment and a string's spaces stay, and a remainder stays spaces.
TEST(BatchLeading, ConvertsIndentationAndLeavesTheRest) {
    const struct {
        const char* name;
        std::string spaces;
        std::string input;
        std::string output;
    } cases[] = {
        {"indentation", "4", "        x\n    y\n", "\t\tx\n\ty\n"},
        {"alignment", "4", "int x;      // here\n", "int x;      // here\n"},
        {"a string", "4", "    s = \"    \";\n", "\ts = \"    \";\n"},
        {"a remainder", "4", "      x\n", "\t  x\n"},
        {"tabs and spaces", "4", "\t    \t  x    y\n", "\t\t\t  x    y\n"},
        {"a blank line", "4", "        \n", "\t\t\n"},
        {"-D 2", "2", "     x  y\n", "\t\t x  y\n"},
        {"-D 0", "0", "  x  y\n", "\t\tx  y\n"},
        {"no line end", "4", "x\n    ", "x\n\t"},
        // Past what one read takes, and across the edge between two reads.
        {"after 3 MiB", "4", std::string(3 << 20, 'x') + "\n        y  z\n",
         std::string(3 << 20, 'x') + "\n\t\ty  z\n"},
        {"across two reads", "4", std::string(524288 - 3, 'a') + "\n          y\n",
         std::string(524288 - 3, 'a') + "\n\t\t  y\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        writeFile(folder / "file", row.input);
        ProgramResult result =
            runProgram(batch, {"-q", "--leading", "-D", row.spaces, "file"}, folder.path);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(readFile(folder / "file"), row.output);
        // The filter gives the same, on standard output alone.
        writeFile(folder / "input", row.input);
        ProgramResult filtered = runProgram(batch, {"-q", "--leading", "-D", row.spaces, "-"},
                                            folder.path, folder / "input");
        EXPECT_EQ(filtered.status, 0) << filtered.err;
        EXPECT_EQ(filtered.out, row.output);
        EXPECT_EQ(filtered.err, "");
    }
}

// "-": standard input to standard output, whole conversion or not, with -D; the summary
// on standard error; with --check, "-" listed when it would change.
TEST(BatchFilter, ConvertsStandardInputToStandardOutput) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;
        std::string out;
        int status;
    } cases[] = {
        {"four", {"-"}, "    x    y\n", "\tx\ty\n", 0},
        {"-D 2", {"-D", "2", "-"}, "     x\n", "\t\t x\n", 0},
        {"-D 8", {"-D8", "-"}, "        x    \n", "\tx    \n", 0},
        {"-D 1", {"-D", "1", "-"}, " x  \n", "\tx\t\t\n", 0},
        {"a NUL byte", {"-"}, std::string("    \0    ", 9), std::string("\t\0\t", 3), 0},
        {"empty", {"-"}, "", "", 0},
        {"checked, it would change", {"--check", "-"}, "    x\n", "-\n", 1},
        {"checked, it would not", {"--check", "-"}, "   x\n", "", 0},
        {"checked, indentation only", {"--check", "--leading", "-"}, "x    y\n", "", 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        writeFile(folder / "input", row.input);
        ProgramResult result = runProgram(batch, row.arguments, folder.path, folder / "input");
        EXPECT_EQ(result.status, row.status) << result.err;
        EXPECT_EQ(result.out, row.out);
        EXPECT_EQ(readFile(folder / "input"), row.input);
        EXPECT_NE(result.err.find("tabulose-batch: "), std::string::npos) << "the summary";
    }
}

// A signal ends the filter at once, even while it waits for input that has not come,
// and the status says which: a stream has nothing to be left whole.
TEST(BatchFilter, EndsByASignalWhileItWaitsForInput) {
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(input[0], 0);
        ::close(input[0]);
        ::close(input[1]);
        ::execl(batch.c_str(), batch.c_str(), "-", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(input[0]);
    // Until it is blocked reading standard input: the system call read on descriptor 0,
    // as /proc says.
    const std::string syscall = "/proc/" + std::to_string(child) + "/syscall";
    for (;;) {
        std::ifstream file(syscall);
        std::string number;
        std::string fd;
        file >> number >> fd;
        if (number == std::to_string(SYS_read) && fd == "0x0") break;
        ::sched_yield();
    }
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(input[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

// --files0-from: NUL-separated names, from a file or standard input, a name with a space
// and one with a line break among them; folders only with -r; an empty name fails.
TEST(BatchNameList, ConvertsTheFilesNamed) {
    const Tree tree = {
        {"a b", "    x\n"},
        {"new\nline", "    y\n"},
        {"left", "    z\n"},
        {"folder/inside", "    w\n"},
    };
    const std::string names = std::string("a b\0new\nline\0folder", 19);
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string list;
        std::vector<std::string> converted;
        int status;
    } cases[] = {
        {"from a file", {"--files0-from=list"}, names, {"a b", "new\nline"}, 0},
        {"from standard input", {"--files0-from", "-"}, names, {"a b", "new\nline"}, 0},
        {"folders too with -r",
         {"-r", "--files0-from=list"},
         names,
         {"a b", "new\nline", "folder/inside"},
         0},
        {"the last ended by a NUL", {"--files0-from=list"}, std::string("left\0", 5), {"left"}, 0},
        {"an empty name", {"--files0-from=list"}, std::string("\0left", 5), {"left"}, 1},
        {"an empty list", {"--files0-from=list"}, "", {}, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        makeTree(folder, tree);
        writeFile(folder / "list", row.list);
        ProgramResult result = runProgram(batch, row.arguments, folder.path, folder / "list");
        EXPECT_EQ(result.status, row.status) << result.err;
        EXPECT_EQ(result.out, "");
        for (const auto& [name, bytes] : tree) {
            bool converted =
                std::find(row.converted.begin(), row.converted.end(), name) != row.converted.end();
            std::string expected = bytes;
            if (converted) expected.replace(0, 4, 1, '\t');
            EXPECT_EQ(readFile(folder / name), expected) << name;
        }
    }
    TemporaryFolder folder;
    ProgramResult missing = runProgram(batch, {"--files0-from=none"}, folder.path);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none"), std::string::npos) << missing.err;
}

// --include and --exclude with a '/' on a real walk: below each folder named, or the path
// as named for a file named or listed.
TEST(BatchSelection, MatchesAGlobWithASlashBelowTheFolderNamed) {
    const Tree tree = {
        {"a.py", "    x\n"},          {"json/a.py", "    x\n"},  {"json/deep/b.py", "    x\n"},
        {"src/json/c.py", "    x\n"}, {"json/x.txt", "    x\n"},
    };
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> listed;
    } cases[] = {
        {"one level", {"--include=json/*.py", "-r", "."}, {"./json/a.py"}},
        {"any depth", {"--include=json/**/*.py", "-r", "."}, {"./json/a.py", "./json/deep/b.py"}},
        {"anywhere", {"--include=**/json/*.py", "-r", "."}, {"./json/a.py", "./src/json/c.py"}},
        {"below the folder named", {"--include=json/*.py", "-r", "src"}, {"src/json/c.py"}},
        {"a folder left out",
         {"--exclude=json/deep", "--include=*.py", "-r", "."},
         {"./a.py", "./json/a.py", "./src/json/c.py"}},
        {"files named", {"--include=json/*.py", "json/a.py", "src/json/c.py"}, {"json/a.py"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        makeTree(folder, tree);
        std::vector<std::string> arguments = row.arguments;
        arguments.insert(arguments.begin(), "--check");
        ProgramResult result = runProgram(batch, arguments, folder.path);
        EXPECT_EQ(result.status, row.listed.empty() ? 0 : 1) << result.err;
        EXPECT_EQ(sorted(result.out, '\n'), row.listed);
    }
}

} // namespace
