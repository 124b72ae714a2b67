// -K deletes only the file that was read, and only after a complete copy on the disk;
// a run that does not complete leaves no part of an output behind. Another process
// acts on the files in the middle of a run through the fault library's command, and
// every file is checked byte for byte afterwards.
#include "support/expected_texts.hpp"
#include "support/reference_conversion.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string program = TABULOSE_PATH;
const std::string input = codeLikeText(400000);
const std::string converted = referenceConvert(input, 4).output;
const std::string middle = std::to_string(input.size() / 2);

struct Row {
    const char* name;
    std::string setup; // sh commands run in the folder first; in.txt holds the input
    std::vector<std::string> arguments;
    Faults faults;
    int status;
    std::string err;
    // What each file holds afterwards; nullopt: it must not exist.
    std::vector<std::pair<std::string, std::optional<std::string>>> files;
    int signal = 0; // the signal that must end the run
};

const std::vector<std::string> usual = {"-K", "-S", "-I", "in.txt", "-O", "out.txt"};

std::string notDeleted(const std::string& why, const std::string& name = "in.txt") {
    return "tabulose: " + name + ": not deleted: " + why + "\n";
}

const std::string removed = "tabulose: out.txt: incomplete output removed\n";

// clang-format off
const Row rows[] = {
    {"deletes after a complete copy", "", usual, {}, 0, "",
     {{"in.txt", std::nullopt}, {"out.txt", converted}}},
    {"the input renamed over during the run", "", usual,
     {"in.txt", "command:" + middle, "printf other >new.txt && mv new.txt in.txt"}, 1,
     notDeleted("its name now leads to another file"),
     {{"in.txt", "other"}, {"out.txt", converted}}},
    {"the input's folder swapped for a link", "mkdir dir victim && mv in.txt dir/ && cp dir/in.txt victim/",
     {"-K", "-S", "-I", "dir/in.txt", "-O", "out.txt"},
     {"in.txt", "command:" + middle, "mv dir dir.old && ln -s victim dir"}, 0, "",
     {{"dir.old/in.txt", std::nullopt}, {"victim/in.txt", input}, {"out.txt", converted}}},
    {"data appended during the run", "", usual,
     {"in.txt", "command:" + middle, "printf more >>in.txt"}, 1,
     notDeleted("it changed while it was read"),
     {{"in.txt", input + "more"}, {"out.txt", converted + "more"}}},
    {"data appended during the final sync", "", usual,
     {"out.txt", "command-at-fsync:0", "printf more >>in.txt"}, 1,
     notDeleted("it changed while it was read"),
     {{"in.txt", input + "more"}, {"out.txt", converted}}},
    {"the output's folder removed", "mkdir outdir", {"-K", "-S", "-I", "in.txt", "-O", "outdir/out.txt"},
     {"in.txt", "command:" + middle, "rm -r outdir"}, 1,
     notDeleted("the output is no longer under its name"), {{"in.txt", input}, {"outdir", std::nullopt}}},
    {"the output replaced", "", usual,
     {"in.txt", "command:" + middle, "printf x >other && mv other out.txt"}, 1,
     notDeleted("the output is no longer under its name"), {{"in.txt", input}, {"out.txt", "x"}}},
    {"the output is /dev/null", "", {"-K", "-S", "-I", "in.txt", "-O", "/dev/null"}, {}, 1,
     notDeleted("the output is not a regular file"), {{"in.txt", input}}},
    {"the output is a FIFO", "mkfifo out.fifo && { cat out.fifo >got & }",
     {"-K", "-S", "-I", "in.txt", "-O", "out.fifo"}, {}, 1,
     notDeleted("the output is not a regular file"), {{"in.txt", input}}},
    {"the input is a FIFO", "mkfifo in.fifo && { cat in.txt >in.fifo & }",
     {"-K", "-S", "-I", "in.fifo", "-O", "out.txt"}, {}, 1,
     notDeleted("it is not a regular file", "in.fifo"), {{"in.txt", input}, {"out.txt", converted}}},
    {"the input is a device node", "mknod null c 1 3",
     {"-K", "-S", "-I", "null", "-O", "out.txt"}, {}, 1,
     notDeleted("it is not a regular file", "null"), {{"out.txt", ""}}},
    {"the input is a symbolic link", "ln -s in.txt link.txt",
     {"-K", "-S", "-I", "link.txt", "-O", "out.txt"}, {}, 1,
     notDeleted("it is a symbolic link", "link.txt"), {{"in.txt", input}, {"out.txt", converted}}},
    {"the input is /dev/stdin", "", {"-K", "-S", "-I", "/dev/stdin", "-O", "out.txt"}, {}, 1,
     notDeleted("it is a symbolic link", "/dev/stdin"), {{"in.txt", input}, {"out.txt", converted}}},
    {"the same-file check cannot tell", "printf old >out.txt", usual, {"out.txt", "fstat:0"}, 1,
     "tabulose: out.txt: Input/output error\n", {{"in.txt", input}, {"out.txt", "old"}}},
    {"the input cannot be identified", "", usual, {"in.txt", "fstat:0"}, 1,
     "tabulose: in.txt: not deleted: it could not be identified: Input/output error\n",
     {{"in.txt", input}, {"out.txt", converted}}},
    {"SIGTERM in the middle of the run", "", usual,
     {"in.txt", "command:" + middle, "kill -TERM $PPID"}, -1, removed,
     {{"in.txt", input}, {"out.txt", std::nullopt}}, SIGTERM},
    {"SIGXFSZ in the middle of the run", "", usual,
     {"in.txt", "command:" + middle, "kill -XFSZ $PPID"}, -1, removed,
     {{"in.txt", input}, {"out.txt", std::nullopt}}, SIGXFSZ},
    {"SIGTERM while the output is synced", "", usual,
     {"out.txt", "command-at-fsync:0", "kill -TERM $PPID"}, -1, removed,
     {{"in.txt", input}, {"out.txt", std::nullopt}}, SIGTERM},
    {"an existing output is removed when unfinished", "printf old >out.txt", usual,
     {"in.txt", "read:" + middle}, 1, "tabulose: in.txt: Input/output error\n" + removed,
     {{"in.txt", input}, {"out.txt", std::nullopt}}},
    {"a symbolic link as output is not removed", "ln -s target.txt out.txt", usual,
     {"in.txt", "read:" + middle}, 1, "tabulose: in.txt: Input/output error\n",
     {{"in.txt", input}, {"out.txt", referenceConvert(input.substr(0, input.size() / 2), 4).output}}},
};
// clang-format on

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

std::string rowName(const testing::TestParamInfo<Row>& info) {
    std::string name;
    for (char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

class Deletion : public testing::TestWithParam<Row> {};

TEST_P(Deletion, KeepsEveryByte) {
    const Row& row = GetParam();
    TemporaryFolder folder;
    writeFile(folder / "in.txt", input);
    ageFile(folder / "in.txt");
    if (row.setup.find("mknod") != std::string::npos && ::geteuid() != 0)
        GTEST_SKIP() << "only the superuser makes device nodes";
    if (!row.setup.empty()) {
        std::string setup = "cd '" + folder.path + "' && " + row.setup;
        ASSERT_EQ(std::system(setup.c_str()), 0) << row.setup;
        ageFile(folder / "in.txt");
    }
    ProgramResult result = runWithFaults(FAULTS_LIBRARY, row.faults, program, row.arguments,
                                         folder.path, folder / "in.txt");
    EXPECT_EQ(result.status, row.status) << result.err;
    EXPECT_EQ(result.signal, row.signal);
    EXPECT_EQ(result.err, row.err);
    for (const auto& [name, content] : row.files) {
        SCOPED_TRACE(name);
        if (!content) {
            EXPECT_FALSE(fileExists(folder / name));
        } else {
            std::string got = readFile(folder / name);
            EXPECT_TRUE(got == *content) << got.size() << " bytes instead of " << content->size();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Deletion, testing::ValuesIn(rows), rowName);

TEST(Deletion, SyncsTheOutputAndItsFolderBeforeDeletingThenTheInputsFolder) {
    TemporaryFolder folder;
    ASSERT_EQ(::mkdir((folder / "from").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder / "to").c_str(), 0755), 0);
    writeFile(folder / "from/in.txt", "a    b\n");
    ProgramResult result =
        runWithFaults(FAULTS_LIBRARY, {"", "", "", folder / "calls.log"}, program,
                      {"-K", "-S", "-I", "from/in.txt", "-O", "to/out.txt"}, folder.path);
    EXPECT_EQ(result.status, 0) << result.err;
    char real[4096];
    ASSERT_NE(::realpath(folder.path.c_str(), real), nullptr);
    std::string base = real;
    EXPECT_EQ(readFile(folder / "calls.log"), "fsync " + base + "/to/out.txt\n" + "fsync " + base +
                                                  "/to\n" + "unlinkat " + base + "/from/in.txt\n" +
                                                  "fsync " + base + "/from\n");
    EXPECT_FALSE(fileExists(folder / "from/in.txt"));
    EXPECT_EQ(readFile(folder / "to/out.txt"), "a\tb\n");
}

TEST(Deletion, ANewOutputIsNoMoreReadableThanTheInput) {
    mode_t previous = ::umask(022);
    for (mode_t mode : {0600, 0640, 0755, 04755}) {
        SCOPED_TRACE(mode);
        TemporaryFolder folder;
        writeFile(folder / "in.txt", "x    y\n");
        ASSERT_EQ(::chmod((folder / "in.txt").c_str(), mode), 0);
        ProgramResult result =
            runProgram(program, {"-S", "-I", "in.txt", "-O", "out.txt"}, folder.path);
        EXPECT_EQ(result.status, 0);
        struct stat about {};
        ASSERT_EQ(::stat((folder / "out.txt").c_str(), &about), 0);
        EXPECT_EQ(about.st_mode & 07777, mode & 0755) << "no set-id bits, less the umask";
    }
    TemporaryFolder folder;
    writeFile(folder / "in.txt", "x    y\n");
    writeFile(folder / "out.txt", "old");
    ASSERT_EQ(::chmod((folder / "in.txt").c_str(), 0600), 0);
    ASSERT_EQ(::chmod((folder / "out.txt").c_str(), 0664), 0);
    runProgram(program, {"-S", "-I", "in.txt", "-O", "out.txt"}, folder.path);
    struct stat about {};
    ASSERT_EQ(::stat((folder / "out.txt").c_str(), &about), 0);
    EXPECT_EQ(about.st_mode & 07777, 0664u) << "an existing output keeps its mode";
    EXPECT_EQ(readFile(folder / "out.txt"), "x\ty\n");
    ::umask(previous);
}

TEST(Deletion, APipeIsNoCopyToKeep) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", input);
    std::string script = "'" + program + "' -K -S -I in.txt -O /dev/stdout 2>err | cat >piped";
    runProgram("/bin/sh", {"-c", script}, folder.path);
    EXPECT_EQ(readFile(folder / "err"), notDeleted("the output is not a regular file"));
    EXPECT_TRUE(readFile(folder / "in.txt") == input);
    EXPECT_NE(readFile(folder / "piped").find(converted), std::string::npos);
}

} // namespace
