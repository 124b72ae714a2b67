// tabulose-batch's failures from the outside, made by the fault library: each is a line
// that names the file and the system's reason, whatever the path's length, and counts
// as one; the file is left as it was unless it was put in place; a file changed while
// it was read is never replaced. Lines that cannot be written fail the run too, and a
// low limit of open files fails no file.
#include "support/file_states.hpp"
#include "support/reference_conversion.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
const std::string batch = BATCH_PATH;

// Its first run at the start, and long enough that a job writes its start aside
// before it has read it all.
const std::string indented = codeLikeText(std::size_t{3} << 20);
const std::string edited = "EDIT" + indented.substr(4);

struct FaultRow {
    const char* name;
    Faults faults;
    const std::string* after; // what the file holds then
    std::string line;
};

// clang-format off
const FaultRow faultRows[] = {
    {"its status cannot be read", {"a.txt", "fstat:0"}, &indented,
     "tabulose-batch: a.txt: Input/output error"},
    {"a read fails", {"a.txt", "read:100000"}, &indented,
     "tabulose-batch: a.txt: Input/output error"},
    {"the disk fills", {"@aside", "full:1000000"}, &indented,
     "tabulose-batch: a.txt: not converted: No space left on device"},
    // Another program writes to its start once a job has read past it.
    {"it is edited while it is read",
     {"a.txt", "command:2097152", "printf EDIT | dd of=a.txt bs=1 conv=notrunc status=none"},
     &edited, "tabulose-batch: a.txt: not converted: it changed while it was read"},
};
// clang-format on

TEST(BatchFailures, SaysEachFailureWithItsReasonAndLeavesTheFileAsItWas) {
    for (const FaultRow& row : faultRows) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        writeFile(folder / "a.txt", indented);
        ageFile(folder / "a.txt");
        auto before = snapshot(folder.path);
        ProgramResult result =
            runWithFaults(FAULTS_LIBRARY, row.faults, batch, {"a.txt"}, folder.path);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, row.line + "\ntabulose-batch: 0 converted, 0 unchanged, 0 skipped, 1 "
                                         "failed, 0 bytes changed\n");
        auto after = snapshot(folder.path);
        ASSERT_EQ(after.size(), before.size()) << "no name more";
        EXPECT_TRUE(after["a.txt"].bytes == *row.after);
        if (row.after == &indented) {
            EXPECT_TRUE(after["a.txt"] == before["a.txt"]) << "untouched";
        }
    }
}

// Put in place, and then its close fails: said and counted, though it is converted.
TEST(BatchFailures, SaysAFailedCloseOfTheFilePutInPlace) {
    TemporaryFolder folder;
    writeFile(folder / "a.txt", "    a\n");
    ProgramResult result = runWithFaults(FAULTS_LIBRARY, {"@aside", "close-itself:0"}, batch,
                                         {"-q", "a.txt"}, folder.path);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "tabulose-batch: a.txt: converted, but closing it failed: Input/output error\n");
    EXPECT_EQ(readFile(folder / "a.txt"), "\ta\n");
}

// Deep under folders whose names are control bytes, each shown as four: the line still
// names the whole path and ends with the reason.
TEST(BatchFailures, NamesTheWholePathAndTheReasonWhateverTheirLength) {
    TemporaryFolder folder;
    const std::string level(200, '\x01');
    std::string path = "tree";
    std::string shown = "tree";
    while (path.size() + level.size() < 4000) {
        path += "/" + level;
        shown += "/";
        for (std::size_t count = 0; count < level.size(); ++count)
            shown += "\\001";
    }
    fs::create_directories(folder / path);
    writeFile(folder / (path + "/f.txt"), "    f\n");
    ProgramResult result = runWithFaults(FAULTS_LIBRARY, {"f.txt", "read:0"}, batch,
                                         {"-q", "-r", "tree"}, folder.path);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tabulose-batch: " + shown + "/f.txt: Input/output error\n");
}

// Standard error on a full disk: the lines are lost, and the run says so by its status.
TEST(BatchFailures, FailsWhenItsLinesCannotBeWritten) {
    TemporaryFolder folder;
    writeFile(folder / "a.txt", "    a\n");
    int status = shell(folder.path, "'" + batch + "' -v a.txt 2>/dev/full");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readFile(folder / "a.txt"), "\ta\n") << "converted all the same";
}

// A file system mounted for a test, unmounted at its end; none for an empty path.
struct Unmount {
    std::string path;
    ~Unmount() {
        if (!path.empty()) {
            EXPECT_EQ(std::system(("umount '" + path + "'").c_str()), 0);
        }
    }
};

// On a file system with room for the files, four new copies and the replaced files'
// bound, and no more: every file converts, the replaced ones freed as the run goes.
TEST(BatchFailures, NeedsNoMoreRoomThanItsJobsFilesAndTheirNewCopies) {
    TemporaryFolder folder;
    fs::create_directories(folder / "small");
    const std::size_t mebibyte = std::size_t{1} << 20;
    const std::size_t files = 20;
    const std::size_t size = 8 * mebibyte;
    const std::size_t room = files * size + 4 * size + 16 * mebibyte + 8 * mebibyte;
    if (shell(folder.path,
              "mount -t tmpfs -o size=" + std::to_string(room) + " none small 2>/dev/null") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (it needs the superuser)";
    Unmount unmount{folder / "small"};
    const std::string text = codeLikeText(size).substr(0, size);
    for (std::size_t index = 0; index < files; ++index)
        writeFile(folder / ("small/f" + std::to_string(index)), text);
    ProgramResult result = runProgram(batch, {"-q", "-r", "-j", "4", "small"}, folder.path);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const std::string converted = referenceConvert(text, 4).output;
    for (std::size_t index = 0; index < files; ++index)
        EXPECT_TRUE(readFile(folder / ("small/f" + std::to_string(index))) == converted) << index;
}

// With a dozen descriptors in all, as many jobs as fit: every file converts, on a disk
// and in memory, where each job has a table of descriptors of its own.
TEST(BatchFailures, ConvertsEveryFileWithFewOpenFilesAllowed) {
    // In memory, two dozen: room for two jobs, each with its own table.
    struct Row {
        const char* jobs;
        bool inMemory;
        const char* limit;
    };
    for (const Row& row : {Row{"1", false, "12"}, Row{"8", false, "12"}, Row{"8", true, "24"}}) {
        SCOPED_TRACE(std::string("-j ") + row.jobs + (row.inMemory ? " in memory" : ""));
        TemporaryFolder folder;
        Unmount unmount;
        if (row.inMemory) {
            fs::create_directories(folder / "tree");
            if (shell(folder.path, "mount -t tmpfs none tree 2>/dev/null") != 0) {
                std::printf("not in memory: no tmpfs can be mounted here\n");
                continue;
            }
            unmount.path = folder / "tree";
        }
        std::vector<std::string> files;
        for (int index = 0; index < 300; ++index) {
            std::string sub = "tree/" + std::to_string(index % 5) + "/" + std::to_string(index % 3);
            fs::create_directories(folder / sub);
            files.push_back(sub + "/f" + std::to_string(index));
            writeFile(folder / files.back(), "    x\n");
        }
        // The standard streams only, as a shell started afresh has them.
        int status =
            shell(folder.path, "exec bash -c 'for fd in $(ls /proc/$$/fd); do "
                               "[ $fd -gt 2 ] && eval \"exec $fd>&-\"; done; "
                               "ulimit -n " +
                                   std::string(row.limit) + " && exec \"$0\" -q -r -j " +
                                   std::string(row.jobs) + " tree' '" + batch + "' 2>errors.log");
        EXPECT_EQ(readFile(folder / "errors.log"), "");
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        for (const std::string& file : files)
            EXPECT_EQ(readFile(folder / file), "\tx\n") << file;
    }
}

} // namespace
