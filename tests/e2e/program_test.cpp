// The built program from the outside: standard output word for word, standard
// error, the exit status and the files left behind, one row per case.
#include "support/expected_texts.hpp"
#include "support/reference_conversion.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the program once for each Row in a new temporary folder and compares its standard output,
// standard error, exit status and files with what the row expects. The parameterised test prepares
// the folder from the row's input and setup, runs the program there, then checks. Expected screens
// are built by helpers such as completedRun and errorExit, and the conversion of all byte values
// by referenceConvert. A new case is usually one more row; a new kind of folder also needs a Setup
// value and its branch in the switch. Runs without arguments have a test of their own, as they
// depend on the session and on standard input.
const std::string program = TABULOSE_PATH;

// What the folder holds besides in.txt, or which rights it has. The two read-only setups also make
// the run happen as an ordinary user.
enum class Setup {
    none,
    symbolicLink,
    hardLink,
    folderAsInput,
    readOnlyFolder,
    outputInReadOnlyFolder
};

// Rows are filled by position, so the order of the fields matters; the defaults from status on let
// a plain successful case stop early.
struct Row {
    const char* name;
    std::vector<std::string> arguments;
    // An empty string is not the same as nullopt: the first makes an in.txt of 0 bytes, the second
    // makes no file at all.
    std::optional<std::string> input; // the bytes of in.txt, when there is one
    std::string out;                  // expected standard output
    int status = 0;
    std::string err = "";
    // Concerns out.txt alone, so a row that writes to another name, such as /dev/full, leaves this
    // at nullopt and the test checks that no out.txt appeared.
    std::optional<std::string> output = std::nullopt; // out.txt; nullopt: must not exist
    // False for rows where the run must delete in.txt; without an input in the row it is not
    // looked at.
    bool inputKept = true;
    Setup setup = Setup::none;
};

// With the default of 4 spaces per tab the four spaces become one tab, so 7 bytes shrink to 4,
// which is the 3 that rows pass to completedRun.
const std::string sample = "x    y\n";
// One character more than the 255 that the messages name as the limit.
const std::string longName(256, 'n');
// Kept apart because several rows expect it alone and others expect it after the line about an
// invalid option.
const std::string noInputName = "tabulose: no input file name (-I)\n";

// Puts value % 9 spaces before each byte value, so runs of 0 to 8 spaces meet many different
// neighbours. The space itself joins two runs: value 32 adds 5 spaces and itself, value 33 adds 6
// more, which makes 12 in a row before the exclamation mark.
std::string allByteValues() {
    std::string bytes;
    for (int value = 0; value < 256; ++value)
        bytes += std::string(static_cast<std::size_t>(value % 9), ' ') + static_cast<char>(value);
    // The bytes include zero and values above 127, so the length of the string counts and not a
    // terminator.
    return bytes;
}

// clang-format off
const Row rows[] = {
    {"converts", {"-I", "in.txt", "-O", "out.txt"}, sample, completedRun(3), 0, "", "x\ty\n"},
    {"takes grouped lower-case letters", {"-sk", "-iin.txt", "-oout.txt"}, sample, completedRun(3, true), 0, "", "x\ty\n", false},
    {"deletes the input after a completed run", {"-K", "-I", "in.txt", "-O", "out.txt"}, sample, completedRun(3), 0, "", "x\ty\n", false},
    {"beeps silently without a terminal", {"-T", "-I", "in.txt", "-O", "out.txt"}, sample, completedRun(3), 0, "", "x\ty\n"},
    {"takes the last input name", {"-I", "none.txt", "-I", "in.txt", "-O", "out.txt"}, sample, completedRun(3), 0, "", "x\ty\n"},
    {"converts every byte value", {"-I", "in.txt", "-O", "out.txt", "-D", "3"}, allByteValues(), completedRun(referenceConvert(allByteValues(), 3).bytesChanged), 0, "", referenceConvert(allByteValues(), 3).output},
    {"empty input", {"-I", "in.txt", "-O", "out.txt"}, "", completedRun(0), 0, "", ""},
    {"only spaces", {"-I", "in.txt", "-O", "out.txt"}, std::string(10, ' '), completedRun(6), 0, "", "\t\t  "},
    {"no line end at the end", {"-I", "in.txt", "-O", "out.txt"}, "a    b", completedRun(3), 0, "", "a\tb"},
    {"-D with letters is 0", {"-I", "in.txt", "-O", "out.txt", "-D", "abc"}, "a b", completedRun(3), 0, "", "a\tb"},
    {"-D with digits then letters", {"-I", "in.txt", "-O", "out.txt", "-D2x"}, "a  b", completedRun(3), 0, "", "a\tb"},
    {"-D minus one copies", {"-I", "in.txt", "-O", "out.txt", "-D", "-1"}, "a        b", completedRun(0), 0, "", "a        b"},
    {"-D 99999999999 copies", {"-I", "in.txt", "-O", "out.txt", "-D", "99999999999"}, "a        b", completedRun(0), 0, "", "a        b"},
    {"unknown letter after the names", {"-I", "in.txt", "-O", "out.txt", "-x"}, sample, completedRun(3), 0, "get command line option: Invalid argument\n", "x\ty\n"},
    {"only -S", {"-S"}, std::nullopt, errorExit("You Did not enter a input file name\n\n"), 1, noInputName},
    {"no output name", {"-K", "-I", "in.txt"}, sample, errorExit("You Did not enter a output file name\n\n"), 1, "tabulose: no output file name (-O)\n"},
    {"no name at all, both missing", {"-K"}, std::nullopt, errorExit("You Did not enter a input file name\n\n"), 1, noInputName},
    {"-I with nothing after it", {"-I"}, std::nullopt, errorExit("You Did not enter a input file name\n\n"), 1, "get command line option: Invalid argument\n" + noInputName},
    {"empty input name", {"-I", "", "-O", "out.txt"}, std::nullopt, errorExit("You Did not enter a input file name\n\n"), 1, noInputName},
    {"unknown letter ends the scan", {"-x", "-I", "in.txt", "-O", "out.txt"}, sample, errorExit("You Did not enter a input file name\n\n"), 1, "get command line option: Invalid argument\n" + noInputName},
    {"a word before the options", {"word", "-I", "in.txt", "-O", "out.txt"}, sample, errorExit("You Did not enter a input file name\n\n"), 1, noInputName},
    {"input that does not exist", {"-I", "nope.txt", "-O", "out.txt"}, std::nullopt, errorExit(" Failed to open input file nope.txt.\n"), 1, "tabulose: nope.txt: No such file or directory\n"},
    {"input that cannot be opened", {"-I", "in.txt/x", "-O", "out.txt"}, sample, errorExit(" Failed to open input file in.txt/x.\n"), 1, "tabulose: in.txt/x: Not a directory\n"},
    {"output in a missing folder", {"-K", "-I", "in.txt", "-O", "nodir/out.txt"}, sample, errorExit(" Failed to open output file nodir/out.txt.\n"), 1, "tabulose: nodir/out.txt: No such file or directory\n"},
    {"output that is a folder", {"-I", "in.txt", "-O", "."}, sample, errorExit(" Failed to open output file ..\n"), 1, "tabulose: .: Is a directory\n"},
    {"output in a read-only folder", {"-I", "in.txt", "-O", "locked/out.txt"}, sample, errorExit(" Failed to open output file locked/out.txt.\n"), 1, "tabulose: locked/out.txt: Permission denied\n", std::nullopt, true, Setup::readOnlyFolder},
    {"an existing output in a read-only folder is written in place", {"-I", "in.txt", "-O", "out.txt"}, sample, completedRun(3), 0, "", "x\ty\n", true, Setup::outputInReadOnlyFolder},
    {"the same file twice", {"-K", "-I", "in.txt", "-O", "in.txt"}, sample, errorExit(" Output file in.txt is the input file.\n"), 1, "tabulose: in.txt: the output is the input file\n"},
    {"the input through a symbolic link", {"-I", "in.txt", "-O", "link.txt"}, sample, errorExit(" Output file link.txt is the input file.\n"), 1, "tabulose: link.txt: the output is the input file\n", std::nullopt, true, Setup::symbolicLink},
    {"the input through a hard link", {"-I", "in.txt", "-O", "hard.txt"}, sample, errorExit(" Output file hard.txt is the input file.\n"), 1, "tabulose: hard.txt: the output is the input file\n", std::nullopt, true, Setup::hardLink},
    {"an input name too long", {"-I", longName, "-O", "out.txt"}, std::nullopt, errorExit(" The name after -I is longer than 255 characters.\n"), 1, "tabulose: the name after -I is longer than 255 characters\n"},
    {"an output name too long", {"-I", "in.txt", "-o", longName}, sample, errorExit(" The name after -o is longer than 255 characters.\n"), 1, "tabulose: the name after -o is longer than 255 characters\n"},
    {"a folder as input", {"-K", "-I", "sub", "-O", "out.txt"}, std::nullopt, completedRun(0), 1, "tabulose: sub: Is a directory\ntabulose: out.txt: not written\n", std::nullopt, true, Setup::folderAsInput},
    {"a full output device", {"-K", "-I", "in.txt", "-O", "/dev/full"}, sample, completedRun(3), 1, "tabulose: /dev/full: No space left on device\n"},
};
// clang-format on

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// Needs no members: GetParam supplies the row, and each row gets a new instance of the fixture.
class Program : public testing::TestWithParam<Row> {};

TEST_P(Program, PrintsAndLeavesWhatItShould) {
    const Row& row = GetParam();
    TemporaryFolder folder;
    // Has to come before the switch, because the hard link and the changes of rights need in.txt
    // to exist.
    if (row.input) writeFile(folder / "in.txt", *row.input);
    switch (row.setup) {
    case Setup::symbolicLink:
        // The target is relative to the folder of the link, so it leads to the in.txt beside it.
        ASSERT_EQ(::symlink("in.txt", (folder / "link.txt").c_str()), 0);
        break;
    case Setup::hardLink:
        ASSERT_EQ(::link((folder / "in.txt").c_str(), (folder / "hard.txt").c_str()), 0);
        break;
    case Setup::folderAsInput:
        ASSERT_EQ(::mkdir((folder / "sub").c_str(), 0755), 0);
        break;
    case Setup::readOnlyFolder:
        // The folder is made without write permission, while the chmod after it opens the parent.
        // That way a refusal can only come from locked, not from the way to it.
        ASSERT_EQ(::mkdir((folder / "locked").c_str(), 0555), 0);
        ASSERT_EQ(::chmod(folder.path.c_str(), 0777), 0);
        ASSERT_EQ(::chmod((folder / "in.txt").c_str(), 0644), 0);
        break;
    case Setup::outputInReadOnlyFolder:
        writeFile(folder / "out.txt", "old");
        // The ordinary user must be able to write this file, since in a folder closed to new names
        // writing into it is the only way to succeed.
        ASSERT_EQ(::chmod((folder / "out.txt").c_str(), 0666), 0);
        ASSERT_EQ(::chmod((folder / "in.txt").c_str(), 0644), 0);
        break;
    case Setup::none:
        break;
    }
    // The superuser may write anywhere, so rights are tried as an ordinary user, with
    // a copy of the program that such a user can reach.
    const int nobody = 65534;
    bool asNobody =
        row.setup == Setup::readOnlyFolder || row.setup == Setup::outputInReadOnlyFolder;
    // Rows that run as the current user start the built program directly.
    std::string runnable = program;
    if (asNobody) {
        runnable = folder / "tabulose";
        std::filesystem::copy_file(program, runnable);
    }
    // The folder is closed last: in.txt, out.txt and the copy of the program had to be created in
    // it first, and an ordinary user running the tests could not do that afterwards.
    if (row.setup == Setup::outputInReadOnlyFolder) {
        ASSERT_EQ(::chmod(folder.path.c_str(), 0555), 0);
    }
    // File names in the rows are relative, so the run takes place in the temporary folder.
    ProgramResult result =
        runProgram(runnable, row.arguments, folder.path, "/dev/null", asNobody ? nobody : -1);
    // The time differs from run to run, so the output passes through withTimeTaken with the
    // measured time before it is compared with a text fixed beforehand.
    EXPECT_EQ(withTimeTaken(result.out, result.took), row.out);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.status, row.status);
    if (row.output) {
        EXPECT_EQ(readFile(folder / "out.txt"), *row.output);
    } else {
        // This also covers failed runs, which must not leave an output behind.
        EXPECT_FALSE(fileExists(folder / "out.txt"));
    }
    if (row.input) {
        // Checks both directions: a file that should be gone fails the test as much as one that
        // should have stayed.
        EXPECT_EQ(fileExists(folder / "in.txt"), row.inputKept);
        if (row.inputKept) {
            EXPECT_EQ(readFile(folder / "in.txt"), *row.input) << "the input is untouched";
        }
    }
    if (row.setup == Setup::folderAsInput) {
        // That row passes -K, yet the folder given as input has to survive the run.
        EXPECT_TRUE(fileExists(folder / "sub"));
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, so "only -S" becomes
// only__S. Names must also stay unique, so two rows may not differ in punctuation alone.
std::string rowName(const testing::TestParamInfo<Row>& info) {
    std::string name;
    for (char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// Each row becomes a test of its own, which can be picked by the name that rowName gives it.
INSTANTIATE_TEST_SUITE_P(Rows, Program, testing::ValuesIn(rows), rowName);

// Keys come from a terminal only. Run as a script or a service runs it, in a session
// of its own without one, the pages do not wait, and standard input is never read.
TEST(Program, WithoutArgumentsShowsBothPagesAndNeverWaitsWithoutATerminal) {
    TemporaryFolder folder;
    // Two bytes that would serve as key presses if the program took its keys from standard input.
    writeFile(folder / "keys", "ab");
    // With -w setsid waits for the program and passes on its exit status, so the status checked
    // below is the program's.
    const std::string alone = "setsid -w '" + program + "'";
    // Once with nothing to read and once with bytes waiting; both runs must print the same.
    for (const std::string& keys : {std::string("/dev/null"), folder / "keys"}) {
        SCOPED_TRACE(keys);
        ProgramResult result = runProgram("/bin/sh", {"-c", alone}, folder.path, keys);
        EXPECT_EQ(result.out, usagePage + introductionPage + contactBlock());
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
    // As a script would run it: nothing waits in a pipeline, and the pipe is left whole.
    std::string script = "printf 'first.py\\nsecond.py\\n' | { " + alone + " >/dev/null; cat; }";
    // The program and cat share the read end of one pipe, so whatever the program took from it
    // would be lacking in what cat prints.
    std::FILE* pipeline = ::popen(script.c_str(), "r");
    std::string piped;
    char chunk[4096];
    // Reads until fread returns 0, as the text may arrive in several pieces.
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipeline)) > 0;)
        piped.append(chunk, got);
    // The status is that of the last command in the pipeline, where cat runs last.
    EXPECT_EQ(::pclose(pipeline), 0);
    EXPECT_EQ(piped, "first.py\nsecond.py\n");
    ProgramResult word = runProgram(program, {"word"}, folder.path);
    EXPECT_EQ(word.out, errorExit("You Did not enter a input file name\n\n"))
        << "any argument, no page";
}

} // namespace
