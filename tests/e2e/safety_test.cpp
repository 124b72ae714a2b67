// What replacing a file, or deleting the input with tabulose -K, must never cost:
// another program's write to it, which stays whatever the moment it lands at, and its
// access rules (the access control list, extended attributes, a capability), which the
// new file has before it takes the name. Other programs act at the worst moments
// through the fault library's commands.
#include "support/file_states.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
const std::string batch = BATCH_PATH;
const std::string tabulose = TABULOSE_PATH;

// What a shell command prints in the folder.
std::string output(const std::string& folder, const std::string& commands) {
    std::string text;
    FILE* pipe = ::popen(("cd '" + folder + "' && " + commands).c_str(), "r");
    if (pipe == nullptr) return text;
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;)
        text.append(block, got);
    ::pclose(pipe);
    return text;
}

bool hiddenCopyLeft(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".tabulose-", 0) == 0) return true;
    return false;
}

// A first block with a run of spaces, and more after it, so that a command can come
// between the first tab and the end.
std::string twoBlocks() {
    std::string text = "    first\n";
    while (text.size() < std::size_t{700} * 1024)
        text += "no run of spaces on this line, only single ones\n";
    return text;
}

struct LateRow {
    const char* name;
    Faults faults;
    std::string err;
    std::string after;               // what f.txt holds afterwards
    std::string before = "a    b\n"; // what it holds at first
    std::string setup = "";          // sh in the folder first
    std::vector<std::string> arguments = {"-q", "f.txt"};
};

Faults withoutRenameat2(Faults faults) {
    faults.noRenameat2 = true;
    return faults;
}

const std::string changedLine =
    "tabulose-batch: f.txt: not converted: it changed while it was converted\n";

TEST(BatchSafety, AWriteMeanwhileStaysAndTheFileIsNotReplaced) {
    const std::string appendToHidden = "for f in .tabulose-*; do printf 'late\\n' >>$f; done";
    const LateRow rows[] = {
        {"appended between the last look and the swap",
         {"f.txt", "command-at-rename:0", "printf 'late\\n' >>f.txt"},
         changedLine,
         "a    b\nlate\n"},
        {"appended to the file swapped out just before its removal",
         {"@aside", "command-at-unlink:0", appendToHidden},
         changedLine,
         "a    b\nlate\n"},
        {"without renameat2, appended just before the rename",
         withoutRenameat2({"f.txt", "command-at-rename:0", "printf 'late\\n' >>f.txt"}),
         changedLine, "a    b\nlate\n"},
        {"appended while it was read",
         {"f.txt", "command:3", "printf 'late\\n' >>f.txt"},
         "tabulose-batch: f.txt: not converted: it changed while it was read\n",
         "a    b\nlate\n"},
        // The only guard where the system cannot swap names is the check before the rename;
        // a file of several links, whose status other names change, is not checked by it.
        {"without renameat2, its name replaced meanwhile",
         withoutRenameat2({"f.txt", "command:600000", "printf other >g && mv g f.txt"}),
         "tabulose-batch: f.txt: not converted: its name now leads to another file\n",
         "other",
         twoBlocks(),
         "ln f.txt twin.txt",
         {"-q", "-f", "f.txt"}},
    };
    for (const LateRow& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        writeFile(folder / "f.txt", row.before);
        ageFile(folder / "f.txt");
        if (!row.setup.empty()) {
            ASSERT_EQ(shell(folder.path, row.setup), 0);
        }
        ProgramResult result =
            runWithFaults(FAULTS_LIBRARY, row.faults, batch, row.arguments, folder.path);
        EXPECT_EQ(result.err, row.err);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(readFile(folder / "f.txt") == row.after);
        EXPECT_FALSE(hiddenCopyLeft(folder.path));
    }
}

// A burst of lines appended one by one (open, write, close), as a log is written: from
// the moment a file named go appears beside the folder, to the file there whose name
// starts with prefix, until count lines are written; then a file named stopped appears
// beside go. The lines written whole are kept.
struct Appender {
    std::string folder;
    std::string prefix;
    std::atomic<bool> stop{false};
    std::vector<std::string> written;
    std::thread thread;
    Appender(std::string where, std::string start, int count)
        : folder(std::move(where)), prefix(std::move(start)) {
        thread = std::thread([this, count] {
            const std::string go = folder + "/../go";
            while (!stop.load() && ::access(go.c_str(), F_OK) != 0) {
            }
            std::string path;
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().filename().string().rfind(prefix, 0) == 0) path = entry.path();
            for (int line = 0; !stop.load() && static_cast<int>(written.size()) < count; ++line) {
                int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                if (fd < 0) break;
                std::string text = "line" + std::to_string(line) + "\n";
                if (::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()))
                    written.push_back(text);
                ::close(fd);
            }
            writeFile(folder + "/../stopped", "");
        });
    }
    ~Appender() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
    // Every line written is in the file.
    testing::AssertionResult noneLostIn(const std::string& file) {
        stop = true;
        thread.join();
        if (written.empty()) return testing::AssertionFailure() << "no line was written";
        std::string text = readFile(file);
        for (const std::string& line : written)
            if (text.find(line) == std::string::npos)
                return testing::AssertionFailure() << line << "is lost";
        return testing::AssertionSuccess();
    }
};

// The fault command that lets the appender go and waits until it is done.
const std::string burst = "touch ../go; while [ ! -e ../stopped ]; do :; done";

// A program run again and again over a file that an appender writes to at the worst
// moment, which the fault stops the run at.
struct Race {
    std::string file;   // what the appender writes to and the run keeps
    std::string target; // the name the appender finds at that moment
    Faults faults;
    const std::string* program;
    std::vector<std::string> arguments;
    std::string err;
};

void raceRealRuns(const Race& race) {
    for (int run = 0; run < 120; ++run) {
        SCOPED_TRACE(run);
        TemporaryFolder top;
        fs::create_directory(top / "files");
        const std::string folder = top / "files";
        writeFile(folder + "/" + race.file, "a    b\n");
        Appender appender(folder, race.target, 20);
        ProgramResult result =
            runWithFaults(FAULTS_LIBRARY, race.faults, *race.program, race.arguments, folder);
        EXPECT_EQ(result.err, race.err);
        EXPECT_EQ(result.status, 1);
        ASSERT_TRUE(appender.noneLostIn(folder + "/" + race.file));
        EXPECT_EQ(readFile(folder + "/" + race.file).rfind("a    b\nline0\n", 0), 0u)
            << "it is the file, with its lines";
        ASSERT_FALSE(hiddenCopyLeft(folder));
    }
}

// Each run lets the appender go between its last look at the file and the swap, and
// waits there for its lines: every run meets writes at the worst moment.
TEST(BatchSafety, AnAppenderRacingRealRunsLosesNoLine) {
    raceRealRuns({"f.txt",
                  "f.txt",
                  {"f.txt", "command-at-rename:0", burst},
                  &batch,
                  {"-q", "f.txt"},
                  changedLine});
}

// The same for tabulose -K, between its last look at the renamed input and its removal:
// the input is kept, with every line.
TEST(DeletionSafety, AnAppenderRacingRealRunsLosesNoLine) {
    raceRealRuns({"in.txt",
                  ".tabulose-",
                  {"@aside", "command-at-unlink:0", burst},
                  &tabulose,
                  {"-K", "-S", "-I", "in.txt", "-O", "out.txt"},
                  "tabulose: in.txt: not deleted: it changed while it was converted\n"});
}

struct AccessRow {
    const char* name;
    std::string setup;      // sh in the folder; f.txt holds a run of spaces
    std::string same;       // sh whose output must be the same after the run
    std::string check = ""; // sh that must succeed afterwards
    bool asNobody = false;  // run as an ordinary user that owns the folder and file
    std::string err = "";   // a refusal: f.txt then stays as it was
    const std::string* program = &batch;
};

const std::string aclOf = "getfacl -cp f.txt; stat -c %a f.txt";

TEST(BatchSafety, AReplacedFileKeepsItsAccessRules) {
    if (std::system("command -v setfacl getfattr >/dev/null") != 0)
        GTEST_SKIP() << "needs acl and attr";
    const bool capabilities = std::system("command -v setcap >/dev/null") == 0;
    const AccessRow rows[] = {
        {"a user shut out by the access control list", "setfacl -m u:nobody:--- f.txt", aclOf,
         "! su -s /bin/sh nobody -c 'cat f.txt' 2>/dev/null"},
        {"the group's bits are not widened by the list's mask",
         "chmod 640 f.txt && setfacl -m u:nobody:rw- f.txt && setfacl -m m::r-- f.txt", aclOf},
        {"an ordinary user's list", "setfacl -m u:root:--- f.txt", aclOf, "", true},
        {"user attributes", "setfattr -n user.note -v hello f.txt && setfattr -n user.b -v 2 f.txt",
         "getfattr -d f.txt", "", true},
        {"more attributes than a kilobyte of names",
         "for i in $(seq 40); do setfattr -n user.an-attribute-with-a-long-name-$i -v $i f.txt; "
         "done",
         "getfattr -d f.txt | grep -c user.an-attribute"},
        {"a list inherited from the folder is not added",
         "setfacl -d -m u:nobody:rwx . && "
         "setfacl -b f.txt",
         aclOf, "! getfacl -cp f.txt | grep -q nobody"},
        {"a capability", "setcap cap_net_raw+ep f.txt", "getcap f.txt"},
        {"a capability and the set-group-id bit", "chmod 2755 f.txt && setcap cap_net_raw+ep f.txt",
         "getcap f.txt; stat -c %a f.txt"},
        {"a capability an ordinary user cannot set", "setcap cap_net_raw+ep f.txt", "getcap f.txt",
         "", true,
         "tabulose-batch: f.txt: not converted: its file capability (security.capability) "
         "cannot be kept: Operation not permitted\n"},
        {"tabulose -O over a file with a list", "setfacl -m u:nobody:--- f.txt", aclOf,
         "test \"$(cat f.txt)\" = \"$(printf 'a\\tb')\"", false, "", &tabulose},
    };
    for (const AccessRow& row : rows) {
        SCOPED_TRACE(row.name);
        if (!capabilities && row.setup.find("setcap") != std::string::npos) continue;
        bool asNobody = row.asNobody;
        if (::geteuid() != 0) {
            // An ordinary user here already: the superuser's rows are left out.
            if (!asNobody) continue;
            asNobody = false;
        }
        TemporaryFolder folder;
        writeFile(folder / "f.txt", "a    b\n");
        writeFile(folder / "in.txt", "a    b\n");
        if (asNobody) {
            ASSERT_EQ(shell(folder.path, "chown 65534:65534 . f.txt in.txt"), 0);
        }
        ASSERT_EQ(shell(folder.path, row.setup), 0) << row.setup;
        std::string before = output(folder.path, row.same);
        // A copy of the program that such a user can reach, wherever the build is.
        std::string runnable = folder / fs::path(*row.program).filename().string();
        fs::copy_file(*row.program, runnable);
        std::vector<std::string> arguments = {"-q", "f.txt"};
        if (row.program == &tabulose) arguments = {"-S", "-I", "in.txt", "-O", "f.txt"};
        ProgramResult result =
            runProgram(runnable, arguments, folder.path, "/dev/null", asNobody ? 65534 : -1);
        EXPECT_EQ(result.err, row.err);
        EXPECT_EQ(result.status, row.err.empty() ? 0 : 1);
        EXPECT_EQ(readFile(folder / "f.txt"), row.err.empty() ? "a\tb\n" : "a    b\n");
        EXPECT_EQ(output(folder.path, row.same), before);
        if (!row.check.empty()) {
            EXPECT_EQ(shell(folder.path, row.check), 0) << row.check;
        }
        EXPECT_FALSE(hiddenCopyLeft(folder.path));
    }
}

} // namespace
