// The completions of bash, zsh and fish, each loaded in its own shell as that shell
// loads it: the options in either case, file names after -I and -O (as the next word
// or attached to the letter), nothing after -D or after the options; and those of
// tabulose-batch.
#include "driver/settings.hpp"
#include "shell.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Completer {
    const char* shell;
    const char* command; // the shell and its driver, which takes the file and the words
    const char* file;    // in packaging/
};

const std::string sources = TABULOSE_SOURCE_DIR;

void PrintTo(const Completer& completer, std::ostream* out) {
    *out << completer.shell;
}

class Completion : public testing::TestWithParam<Completer> {};

// What the shell offers for the last of the words, one a line, sorted.
std::string offered(const std::string& folder, const std::vector<std::string>& words,
                    const std::string& file = Completion::GetParam().file) {
    const Completer& completer = Completion::GetParam();
    std::vector<std::string> arguments = {sources + "/tests/install/complete." + completer.shell,
                                          sources + "/packaging/" + file};
    arguments.insert(arguments.end(), words.begin(), words.end());
    std::string command = "cd " + shellWord(folder) + " && timeout 60 " + completer.command;
    for (const std::string& argument : arguments)
        command.append(1, ' ').append(shellWord(argument));
    Shell run = shell(command);
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
}

// Every option letter of the program, in the order of sort.
std::string everyOption() {
    std::vector<std::string> options;
    for (const char* letter = optionLetters; *letter != '\0'; ++letter)
        if (*letter != ':') options.push_back(std::string("-") + *letter + "\n");
    std::sort(options.begin(), options.end());
    std::string all;
    for (const std::string& option : options)
        all += option;
    return all;
}

TEST_P(Completion, OffersTheOptionsAndTheNamesAfterIAndO) {
    if (shell(std::string("command -v ") + GetParam().shell).status != 0)
        GTEST_SKIP() << GetParam().shell << " is not installed";
    TemporaryFolder folder;
    for (const char* name : {"example.txt", "exit.log", "other.txt"})
        writeFile(folder / name, "");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"tabulose", "-"}, everyOption()},
        {{"tabulose", "-I", "ex"}, "example.txt\nexit.log\n"},
        {{"tabulose", "-S", "-o", "ot"}, "other.txt\n"},
        {{"tabulose", "-Iex"}, "-Iexample.txt\n-Iexit.log\n"},
        {{"tabulose", "-SKoot"}, "-SKoother.txt\n"},
        {{"tabulose", "-SKI", ""}, "example.txt\nexit.log\nother.txt\n"},
        {{"tabulose", "-D", "ex"}, ""},
        {{"tabulose", "-Iexample.txt", "ex"}, ""},
    };
    for (const auto& [words, expected] : cases) {
        std::string got = offered(folder.path, words);
        // bash gives one empty line for nothing
        EXPECT_EQ(got == "\n" ? "" : got, expected) << testing::PrintToString(words);
    }
}

// tabulose-batch's completion, the file beside tabulose's: its options, short and
// long, file and folder names for the paths, nothing for a number or a glob.
TEST_P(Completion, OffersTheBatchProgramsOptionsAndPaths) {
    if (shell(std::string("command -v ") + GetParam().shell).status != 0)
        GTEST_SKIP() << GetParam().shell << " is not installed";
    TemporaryFolder folder;
    writeFile(folder / "setup.py", "");
    std::filesystem::create_directories(folder / "src");
    // tabulose.bash-completion and its kind, for tabulose-batch.
    const std::string file = std::string("tabulose-batch") + (GetParam().file + 8);
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"tabulose-batch", "--rec"}, "--recursive\n"},
        {{"tabulose-batch", "--dry"}, "--dry-run\n"},
        {{"tabulose-batch", "--vcs"}, "--vcs-folders\n"},
        {{"tabulose-batch", "--che"}, "--check\n"},
        {{"tabulose-batch", "--lea"}, "--leading\n"},
        {{"tabulose-batch", "--editor"}, "--editorconfig\n"},
        {{"tabulose-batch", "--nu"}, "--null\n"},
        {{"tabulose-batch", "--files0-from", "se"}, "setup.py\n"},
        {{"tabulose-batch", "-r", "se"}, "setup.py\n"},
        {{"tabulose-batch", "-r", "sr"}, "src\n"},
        {{"tabulose-batch", "-j", ""}, ""},
        {{"tabulose-batch", "--exclude", ""}, ""},
    };
    for (const auto& [words, expected] : cases) {
        std::string got = offered(folder.path, words, file);
        // bash gives one empty line for nothing; a folder may come with its slash
        got = std::regex_replace(got, std::regex("/\n"), "\n");
        EXPECT_EQ(got == "\n" ? "" : got, expected) << testing::PrintToString(words);
    }
}

INSTANTIATE_TEST_SUITE_P(Shells, Completion,
                         testing::Values(Completer{"bash", "bash", "tabulose.bash-completion"},
                                         Completer{"zsh", "zsh -f", "tabulose.zsh-completion"},
                                         Completer{"fish", "fish --no-config",
                                                   "tabulose.fish-completion"}),
                         [](const testing::TestParamInfo<Completer>& shellInfo) {
                             return std::string(shellInfo.param.shell);
                         });

} // namespace
