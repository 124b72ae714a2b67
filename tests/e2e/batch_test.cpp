// tabulose-batch from the outside, on a small fixture tree: what it converts (byte for
// byte what tabulose makes of each file), what it skips and says, what it leaves
// untouched down to the inode and time, what a file keeps, the same result with one
// job and with many, a folder it may not read, and its command-line errors.
#include "support/file_states.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
const std::string batch = BATCH_PATH;
const std::string tabulose = TABULOSE_PATH;

// Lines without a run of spaces, of at least size bytes.
std::string plainText(std::size_t size) {
    // Only whole lines are added, so the text can pass size by part of a line. A line is 48 bytes:
    // the 3 MiB asked for by late() is 3145728 bytes, which is exactly 65536 lines.
    std::string text;
    while (text.size() < size)
        text += "no run of spaces on this line, only single ones\n";
    return text;
}

// Its first run comes after more than a job holds before it writes, so that what
// went before is copied from the file into the new one.
std::string late() {
    // The last line holds the file's only run, and its four spaces become one tab. That is why the
    // table below expects 3 bytes changed for late.txt, however long the file is.
    return plainText(std::size_t{3} << 20) + "    a run after three mebibytes\n";
}

// The fixture: tree/ with what converts, what stays and what is skipped, and a file
// outside it that tree/link.txt leads to.
void makeTree(const TemporaryFolder& folder) {
    // Creates tree as well as sub, so the files below can be written straight away.
    fs::create_directories(folder / "tree/sub");
    // Without -D a run needs four spaces: eight make two tabs (6 bytes fewer), four make one (3
    // fewer), and the three in three.txt stay. The first four files to convert thus give 6 + 3 + 3
    // + 3 = 15. The length 11 keeps the bytes after the first NUL, where a plain C string would
    // end, and the literal is split after \x7f because the E that follows would be read as another
    // hex digit.
    const std::pair<const char*, std::string> files[] = {
        {"tree/indented.py", "def f():\n        return 1\n"},
        {"tree/tabs.txt", "a\tb\n"},
        {"tree/three.txt", "a   b\n"},
        {"tree/empty.txt", ""},
        {"tree/late.txt", late()},
        {"tree/binary.bin", std::string("\x7f"
                                        "ELF\0\0    x",
                                        11)},
        {"tree/linked.txt", "    linked\n"},
        {"tree/sub/deep.c", "int x;\n    int y;\n"},
        {"tree/sub/.hidden", "    h\n"},
        {"outside.txt", "    o\n"},
    };
    for (const auto& [name, bytes] : files)
        writeFile(folder / name, bytes);
    // The links come after the files because ln needs linked.txt to exist. The symbolic link's
    // target counts from tree/, where the link lies, hence the two dots. ASSERT_EQ returns from
    // this helper only, and needs it to be void.
    ASSERT_EQ(shell(folder.path, "ln tree/linked.txt tree/sub/also-linked.txt && "
                                 "ln -s ../outside.txt tree/link.txt && mkfifo tree/sub/fifo"),
              0);
    for (const auto& [name, bytes] : files)
        ageFile(folder / name);
}

// What tabulose makes of the file, with the same -D.
std::string byTabulose(const std::string& path, const std::vector<std::string>& spaces) {
    // The output goes to a folder of its own, so the input is only read. The program runs in that
    // folder too, so the callers pass paths that do not depend on the test's own folder.
    TemporaryFolder work;
    std::vector<std::string> arguments = {"-S", "-I", path, "-O", work / "out"};
    // The spaces go in front of the other arguments: either nothing, for the default, or the pair
    // -D and its value.
    arguments.insert(arguments.begin(), spaces.begin(), spaces.end());
    ProgramResult result = runProgram(tabulose, arguments, work.path);
    // EXPECT rather than ASSERT, since an ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(result.status, 0) << result.err;
    return readFile(work / "out");
}

// One run and what is expected of it. A name in converted must end with the bytes tabulose gives
// and a new inode; a name in the tree but not in converted must not change at all. So a row that
// forgets a file fails, whichever way the file went.
struct Case {
    const char* name;
    std::vector<std::string> arguments;
    // With --follow-symlinks this holds outside.txt and not tree/link.txt: the file behind the
    // link is replaced, and the link itself must stay as it was.
    std::set<std::string> converted; // under the folder, through a link for outside.txt
    std::vector<std::string> lines;  // in any order: the order is the folder's
    // Without the program's name in front, which the test adds. Empty means that no summary is
    // expected, as with -q.
    std::string summary;
    // Rows leave this out unless a path fails; only the row with tree/missing sets 1.
    int status = 0;
};

// These strings and the set below must stay above the table of cases: they are built at start-up
// in the order they are defined, and the table copies them.
const std::string skippedBinary =
    "tabulose-batch: tree/binary.bin: skipped: binary file (it holds a NUL byte)";
const std::string skippedLinked = "tabulose-batch: tree/linked.txt: skipped: several hard links";
const std::string skippedAlsoLinked =
    "tabulose-batch: tree/sub/also-linked.txt: skipped: several hard links";
const std::string skippedLink = "tabulose-batch: tree/link.txt: skipped: symbolic link";
const std::string skippedFifo = "tabulose-batch: tree/sub/fifo: skipped: not a regular file";
// What converts in a plain -r run. The remaining files either hold no run long enough or are among
// the five skipped.
const std::set<std::string> usual = {"tree/indented.py", "tree/late.txt", "tree/sub/deep.c",
                                     "tree/sub/.hidden"};
// The counts match the five skip lines above: 1 + 1 + 2 + 1. The two hard links are two names of
// one file, and each name is counted.
const std::string usualSkips =
    "5 skipped (1 binary, 1 symbolic link, 2 with several hard links, 1 not regular)";

// Takes the set by value, so the names are added to a copy and usual stays the same for the other
// rows.
std::set<std::string> with(std::set<std::string> names, std::initializer_list<const char*> more) {
    names.insert(more.begin(), more.end());
    return names;
}

// clang-format off
const Case cases[] = {
    {"a tree", {"-r", "tree"}, usual,
     {skippedBinary, skippedLinked, skippedAlsoLinked, skippedLink, skippedFifo},
     "4 converted, 3 unchanged, " + usualSkips + ", 0 failed, 15 bytes changed"},
    {"every file with one line", {"-r", "-v", "tree"}, usual,
     {skippedBinary, skippedLinked, skippedAlsoLinked, skippedLink, skippedFifo,
      "tabulose-batch: tree/indented.py: converted, 6 bytes changed",
      "tabulose-batch: tree/late.txt: converted, 3 bytes changed",
      "tabulose-batch: tree/sub/deep.c: converted, 3 bytes changed",
      "tabulose-batch: tree/sub/.hidden: converted, 3 bytes changed",
      "tabulose-batch: tree/tabs.txt: unchanged", "tabulose-batch: tree/three.txt: unchanged",
      "tabulose-batch: tree/empty.txt: unchanged"},
     "4 converted, 3 unchanged, " + usualSkips + ", 0 failed, 15 bytes changed"},
    {"binary files and hard links forced", {"-r", "-f", "tree"},
     with(usual, {"tree/binary.bin", "tree/linked.txt", "tree/sub/also-linked.txt"}),
     {skippedLink, skippedFifo},
     "7 converted, 3 unchanged, 2 skipped (1 symbolic link, 1 not regular), 0 failed, 24 bytes changed"},
    {"links followed", {"-r", "--follow-symlinks", "tree"}, with(usual, {"outside.txt"}),
     {skippedBinary, skippedLinked, skippedAlsoLinked, skippedFifo},
     "5 converted, 3 unchanged, 4 skipped (1 binary, 2 with several hard links, 1 not regular), 0 failed, 18 bytes changed"},
    {"only what is included", {"-r", "--include=*.c", "--include=*.py", "tree"},
     {"tree/indented.py", "tree/sub/deep.c"}, {},
     "2 converted, 0 unchanged, 0 skipped, 0 failed, 9 bytes changed"},
    {"a folder excluded", {"-r", "--exclude=sub", "--exclude=*.bin", "tree"},
     {"tree/indented.py", "tree/late.txt"}, {skippedLinked, skippedLink},
     "2 converted, 3 unchanged, 2 skipped (1 symbolic link, 1 with several hard links), 0 failed, 9 bytes changed"},
    {"paths named without -r", {"tree/indented.py", "tree/sub", "tree/missing", "tree/link.txt"},
     {"tree/indented.py"},
     {"tabulose-batch: tree/sub: skipped: folder (convert what it holds with -r)",
      "tabulose-batch: tree/missing: No such file or directory", skippedLink},
     "1 converted, 0 unchanged, 2 skipped (1 symbolic link, 1 folder), 1 failed, 6 bytes changed", 1},
    {"a dry run", {"-n", "-r", "tree"}, {},
     {skippedBinary, skippedLinked, skippedAlsoLinked, skippedLink, skippedFifo,
      "tabulose-batch: tree/indented.py: would be converted, 6 bytes changed",
      "tabulose-batch: tree/late.txt: would be converted, 3 bytes changed",
      "tabulose-batch: tree/sub/deep.c: would be converted, 3 bytes changed",
      "tabulose-batch: tree/sub/.hidden: would be converted, 3 bytes changed"},
     "4 would be converted, 3 unchanged, " + usualSkips + ", 0 failed, 15 bytes would change"},
    {"quiet", {"-q", "-r", "tree"}, usual, {}, ""},
};
// clang-format on

TEST(BatchTree, ConvertsSkipsAndReportsEachFileAndLeavesTheRestUntouched) {
    // Each row gets a fresh tree, as a run changes the files the next row would start from.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        makeTree(folder);
        auto before = snapshot(folder.path);
        std::map<std::string, std::string> expectedBytes;
        // Worked out before the run, while the files still hold their first bytes; afterwards
        // tabulose would be given text already converted.
        for (const std::string& name : row.converted)
            expectedBytes[name] = byTabulose(folder / name, {});
        ProgramResult result = runProgram(batch, row.arguments, folder.path);
        EXPECT_EQ(result.status, row.status) << result.err;
        EXPECT_EQ(result.out, "");
        std::vector<std::string> lines = linesOf(result.err);
        std::string summary;
        // The last line is taken as the summary only where one is expected. In the quiet row a
        // stray line therefore stays in lines and fails the comparison with the empty list.
        if (!row.summary.empty() && !lines.empty()) {
            summary = lines.back();
            lines.pop_back();
        }
        EXPECT_EQ(summary, row.summary.empty() ? "" : "tabulose-batch: " + row.summary);
        std::vector<std::string> expected = row.lines;
        // Both sides are sorted because the order of the lines follows the order in which the
        // folder lists its names, which differs between file systems.
        std::sort(lines.begin(), lines.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lines, expected);

        auto after = snapshot(folder.path);
        // A temporary file left behind would show here as one name more. The loop below then looks
        // up each earlier name.
        ASSERT_EQ(after.size(), before.size()) << "no name more, no name less";
        for (const auto& [name, was] : before) {
            SCOPED_TRACE(name);
            const FileState& now = after[name];
            if (S_ISDIR(was.mode)) continue; // its time moves when a file in it is replaced
            // This also covers the dry run, whose set is empty: each file it says would be
            // converted must still have its old inode, time and bytes.
            if (row.converted.count(name) == 0) {
                EXPECT_TRUE(now == was) << "untouched: same inode, time and bytes";
                continue;
            }
            // With -f both names of the hard-linked file are in the set, so each must end on an
            // inode other than the one they shared.
            EXPECT_NE(now.inode, was.inode) << "replaced, not rewritten in place";
            EXPECT_EQ(now.mode, was.mode);
            EXPECT_EQ(now.bytes, expectedBytes[name]) << "as tabulose converts it";
        }
    }
}

// Each value of -D means what it means to tabulose; the bytes counted are its count.
TEST(BatchTree, ConvertsEveryFileAsTabuloseDoesForEachNumberOfSpaces) {
    // The values go from zero to 4294967295, the largest a 32-bit unsigned number holds. The
    // command-line test below gives one beyond it, 99999999999, which must be refused.
    for (const char* spaces : {"0", "1", "2", "3", "8", "4294967295"}) {
        SCOPED_TRACE(spaces);
        TemporaryFolder folder;
        makeTree(folder);
        TemporaryFolder originals;
        // tabulose needs the text as it was, but the run replaces it in place, so a copy is set
        // aside first. -f in the run brings the binary and hard-linked files into the comparison
        // too.
        ASSERT_EQ(shell(folder.path, "cp -r tree '" + originals.path + "/'"), 0);
        ProgramResult result = runProgram(batch, {"-r", "-f", "-D", spaces, "tree"}, folder.path);
        EXPECT_EQ(result.status, 0) << result.err;
        // The names are relative to tree, so the same name finds the file in the copy once "tree/"
        // is put before it.
        for (const auto& [name, state] : snapshot(folder / "tree")) {
            // Leaves out the folders, the fifo and the symbolic link. In the copy that link leads
            // nowhere, as outside.txt was not copied with it.
            if (!S_ISREG(state.mode)) continue;
            if (name.find("/.tabulose-") != std::string::npos) continue;
            EXPECT_EQ(state.bytes, byTabulose(originals / ("tree/" + name), {"-D", spaces}))
                << name;
        }
    }
}

// A folder of another file system (a tmpfs mounted in the tree) is left out with
// --one-file-system; a link back to a folder above is never walked round and round.
TEST(BatchTree, StaysOnItsFileSystemAndOutOfLinkLoops) {
    TemporaryFolder folder;
    fs::create_directories(folder / "tree/mounted");
    fs::create_directories(folder / "tree/sub");
    writeFile(folder / "tree/sub/a.txt", "    a\n");
    // The link leads from tree/sub to tree itself, so a walk that followed it blindly would come
    // to tree/sub/up again and again.
    ASSERT_EQ(shell(folder.path, "ln -s .. tree/sub/up"), 0);
    if (shell(folder.path, "mount -t tmpfs none tree/mounted 2>/dev/null") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (it needs the superuser)";
    // Unmounts at every way out of the test. It is declared after folder and so destroyed before
    // it, which frees the mount point before the folder goes.
    struct Unmount {
        std::string path;
        ~Unmount() { EXPECT_EQ(std::system(("umount '" + path + "'").c_str()), 0); }
    } unmount{folder / "tree/mounted"};
    // Written only now, after the mount, so that the file lies on the tmpfs and not in the folder
    // beneath it.
    writeFile(folder / "tree/mounted/m.txt", "    m\n");

    // --follow-symlinks is needed for the loop to be met at all; without it the link would be
    // skipped simply as a symbolic link.
    ProgramResult result =
        runProgram(batch, {"-r", "--one-file-system", "--follow-symlinks", "tree"}, folder.path);
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> lines = linesOf(result.err);
    std::sort(lines.begin(), lines.end());
    // Sorted, the summary comes first, as its digit sorts before the t of "tree". Only a.txt is
    // converted: four spaces to one tab, 3 bytes.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "tabulose-batch: 1 converted, 0 unchanged, 2 skipped (1 on another file "
                         "system, 1 link loop), 0 failed, 3 bytes changed",
                         "tabulose-batch: tree/mounted: skipped: on another file system",
                         "tabulose-batch: tree/sub/up: skipped: leads back to a folder above it",
                     }));
    EXPECT_EQ(readFile(folder / "tree/sub/a.txt"), "\ta\n");
    EXPECT_EQ(readFile(folder / "tree/mounted/m.txt"), "    m\n");

    // The same tree without --one-file-system: the walk now enters the mount, which shows that the
    // option alone kept m.txt out before.
    ProgramResult across = runProgram(batch, {"-q", "-r", "tree"}, folder.path);
    EXPECT_EQ(across.status, 0) << across.err;
    EXPECT_EQ(readFile(folder / "tree/mounted/m.txt"), "\tm\n") << "without it, converted";
}

// Each file is replaced by a new one, which would naturally belong to the user running the program
// and carry the present time. The test gives the files a foreign owner and group and checks that
// these and the mode are carried over in both rounds, but the time only with -k.
TEST(BatchTree, KeepsModeAndOwnerAndWithKeepDateTheTimes) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to another owner needs the superuser";
    for (bool keepDate : {false, true}) {
        SCOPED_TRACE(keepDate ? "-k" : "without -k");
        TemporaryFolder folder;
        writeFile(folder / "owned.txt", "        owned\n");
        writeFile(folder / "setgid.sh", "    run\n");
        ageFile(folder / "owned.txt");
        // chown comes before chmod for each file, because a change of owner can clear the
        // set-group-id bit that mode 2751 holds. The numeric ids need no matching account.
        ASSERT_EQ(shell(folder.path, "chown 4321:8765 owned.txt && chmod 0640 owned.txt && "
                                     "chown 4321:8765 setgid.sh && chmod 2751 setgid.sh"),
                  0);
        auto before = snapshot(folder.path);
        std::vector<std::string> arguments = {"owned.txt", "setgid.sh"};
        if (keepDate) arguments.insert(arguments.begin(), "-k");
        ProgramResult result = runProgram(batch, arguments, folder.path);
        EXPECT_EQ(result.status, 0) << result.err;
        for (const auto& [name, was] : before) {
            FileState now = stateOf(folder / name);
            EXPECT_NE(now.inode, was.inode) << name;
            EXPECT_EQ(now.mode, was.mode) << name;
            EXPECT_EQ(now.owner, 4321u) << name;
            EXPECT_EQ(now.group, 8765u) << name;
            // Seconds and nanoseconds must both agree. setgid.sh is not aged, so it keeps the time
            // at which it was written.
            bool sameTime = now.modified.tv_sec == was.modified.tv_sec &&
                            now.modified.tv_nsec == was.modified.tv_nsec;
            // Checks both directions: with -k the time must be the same, and without it the time
            // must have moved.
            EXPECT_EQ(sameTime, keepDate) << name;
        }
    }
}

// A file of the run's own user and group keeps its mode whatever the umask takes from a
// new file; in a folder whose set-group-id bit gives new files another group, the file
// keeps its own group.
TEST(BatchTree, KeepsEveryModeUnderEveryUmaskAndItsGroupInASetGroupIdFolder) {
    // Octal modes, among them a read-only one, 04755 with the set-user-id bit and 02775 with the
    // set-group-id bit.
    const unsigned modes[] = {0600, 0644, 0664, 0666, 0755, 0444, 0640, 0707, 04755, 02775};
    for (const char* umask : {"022", "077", "000", "777"}) {
        SCOPED_TRACE(std::string("umask ") + umask);
        TemporaryFolder folder;
        for (unsigned mode : modes) {
            // to_string writes the mode in decimal, so 0600 gives m384.txt. The name only has to
            // differ for each mode, and the check below builds it the same way.
            std::string name = "m" + std::to_string(mode) + ".txt";
            writeFile(folder / name, "    x\n");
            // Set outright after writing, since chmod, unlike the creation of a file, is not
            // subject to the umask of the test itself.
            ASSERT_EQ(::chmod((folder / name).c_str(), mode), 0);
        }
        // The umask is set in the shell that starts the program, so the test process keeps its
        // own. Under 777 a new file is created with no permission bits at all, so the right mode
        // can only come from setting it afterwards.
        ASSERT_EQ(shell(folder.path, std::string("umask ") + umask + " && " + batch + " -q -r ."),
                  0);
        for (unsigned mode : modes) {
            std::string name = "m" + std::to_string(mode) + ".txt";
            EXPECT_EQ(readFile(folder / name), "\tx\n") << name;
            // The mask drops the file type and keeps the permission bits together with the
            // set-user-id, set-group-id and sticky bits.
            EXPECT_EQ(stateOf(folder / name).mode & 07777, mode) << name;
        }
    }
    // Placed after the loop so that the umask checks run for any user; only the rest needs to give
    // a folder away.
    if (::geteuid() != 0) GTEST_SKIP() << "a folder of another group needs the superuser";
    TemporaryFolder folder;
    fs::create_directory(folder / "sub");
    writeFile(folder / "sub/f.txt", "    x\n");
    // f.txt was written before sub got its new group and the set-group-id bit, so it still has the
    // group of the test process. Its replacement is created in sub and would take group 8765 if
    // nothing put the old one back.
    ASSERT_EQ(shell(folder.path, "chown 4321:8765 sub && chmod 2777 sub && chmod 0640 sub/f.txt"),
              0);
    ProgramResult result = runProgram(batch, {"-q", "sub/f.txt"}, folder.path);
    EXPECT_EQ(result.status, 0) << result.err;
    FileState now = stateOf(folder / "sub/f.txt");
    EXPECT_EQ(now.group, ::getegid());
    EXPECT_EQ(now.owner, ::geteuid());
    EXPECT_EQ(now.mode & 07777, 0640u);
}

// A tree of a few hundred files of every kind, converted twice: the files and the lines
// are the same with one job as with eight.
TEST(BatchTree, GivesWithManyJobsWhatOneJobGives) {
    TemporaryFolder folder;
    for (int index = 0; index < 300; ++index) {
        // Spreads the files over 21 folders, seven with three in each; file 10, for one, goes to
        // tree/3/1.
        std::string sub = "tree/" + std::to_string(index % 7) + "/" + std::to_string(index % 3);
        fs::create_directories(folder / sub);
        // Sizes from 0 to just under 200000 bytes: file 200 gets 199400, and file 201 wraps round
        // to 397. Jobs working side by side thus finish out of step.
        std::string text = codeLikeText(static_cast<std::size_t>(index) * 997 % 200000);
        // This comes before the NUL is added, so a multiple of both 11 and 13, such as 143, is
        // still a binary file.
        if (index % 11 == 0) text = "no runs here\n";
        if (index % 13 == 0) text += std::string(1, '\0');
        writeFile(folder / (sub + "/f" + std::to_string(index) + ".txt"), text);
    }
    // Copied alike, the two folders list their files in the same order on any file system.
    ASSERT_EQ(shell(folder.path, "cp -r tree serial && cp -r tree parallel"), 0);
    // With -v unchanged files get a line too, so the comparison of the two outputs covers them as
    // well.
    ProgramResult serial = runProgram(batch, {"-v", "-r", "-j", "1", "serial"}, folder.path);
    ProgramResult parallel = runProgram(batch, {"-v", "-r", "-j", "8", "parallel"}, folder.path);
    EXPECT_EQ(serial.status, 0) << serial.err;
    EXPECT_EQ(parallel.status, 0) << parallel.err;
    auto serialFiles = snapshot(folder / "serial");
    auto parallelFiles = snapshot(folder / "parallel");
    ASSERT_EQ(serialFiles.size(), parallelFiles.size());
    for (const auto& [name, state] : serialFiles)
        EXPECT_EQ(state.bytes, parallelFiles[name].bytes) << name;
    std::string lines = serial.err;
    // Each pass searches from the start again, which ends because "parallel/" does not contain
    // "serial/"; 7 is the length of the text replaced. The lines are not sorted here: eight jobs
    // must report in the same order as one.
    for (std::size_t at; (at = lines.find("serial/")) != std::string::npos;)
        lines.replace(at, 7, "parallel/");
    EXPECT_EQ(lines, parallel.err);
    EXPECT_NE(serial.err.find("converted, "), std::string::npos);
}

// As a user without rights there: a folder it may not open, a file it may not read and a
// folder it may not write are each a line and a failure; everything else is converted,
// a file it may read but not write too, as it is replaced and not written over.
TEST(BatchTree, SaysWhatItMayNotReadOrWriteAndConvertsTheRest) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to run as another user";
    const int nobody = 65534;
    TemporaryFolder folder;
    fs::create_directories(folder / "tree/locked");
    fs::create_directories(folder / "tree/readonly");
    for (const char* name : {"tree/ok.txt", "tree/locked/in.txt", "tree/secret.txt",
                             "tree/readonly/in.txt", "tree/unwritable.txt"})
        writeFile(folder / name, "    x\n");
    // The owner is the user the program will run as, so the owner's bits decide: mode 0 shuts that
    // user out of the folder and the file, and 0555 lets it read in.txt but create nothing beside
    // it. unwritable.txt lies in a folder that may be written, which is what replacing a file
    // needs.
    ASSERT_EQ(shell(folder.path, "chown -R 65534:65534 tree && chmod 0 tree/locked "
                                 "tree/secret.txt && chmod 0555 tree/readonly && "
                                 "chmod 0444 tree/unwritable.txt"),
              0);
    // A copy of the program that such a user can reach, wherever the build is.
    std::string runnable = folder / "tabulose-batch";
    fs::copy_file(batch, runnable);
    ProgramResult result = runProgram(runnable, {"-r", "tree"}, folder.path, "/dev/null", nobody);
    // Three failures give status 1 although the other files were converted.
    EXPECT_EQ(result.status, 1);
    std::vector<std::string> lines = linesOf(result.err);
    std::sort(lines.begin(), lines.end());
    // ok.txt and unwritable.txt lose 3 bytes each, hence 6. The locked folder counts as one
    // failure, and the file inside it is never named.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "tabulose-batch: 2 converted, 0 unchanged, 0 skipped, 3 failed, 6 bytes "
                         "changed",
                         "tabulose-batch: tree/locked: cannot open folder: Permission denied",
                         "tabulose-batch: tree/readonly/in.txt: not converted: Permission denied",
                         "tabulose-batch: tree/secret.txt: Permission denied",
                     }));
    EXPECT_EQ(readFile(folder / "tree/ok.txt"), "\tx\n");
    EXPECT_EQ(readFile(folder / "tree/unwritable.txt"), "\tx\n");
    EXPECT_EQ(stateOf(folder / "tree/unwritable.txt").mode & 07777, 0444u);
    // The file could be read but not replaced, so its old text must still be whole.
    EXPECT_EQ(readFile(folder / "tree/readonly/in.txt"), "    x\n");
}

// Runs a series of wrong command lines over one tree and compares the tree only once at the end,
// so a single file touched by any of them fails the test. The help and the version are then
// checked as the calls that end well.
TEST(BatchCommandLine, EndsWithStatusTwoOnAWrongCommandLineAndTouchesNothing) {
    TemporaryFolder folder;
    makeTree(folder);
    auto before = snapshot(folder.path);
    // The first entry is spelt out so that the compiler can tell the type of the braced lists
    // after it. Several values, such as "-1", " 4" and "4x", are ones that strtoul would take at
    // least in part, so the number has to be checked more strictly than that. One entry has -D
    // after the path, where options still count.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{},
                                                      {"-x", "tree"},
                                                      {"-j", "0", "tree"},
                                                      {"--jobs", "tree"},
                                                      {"-r", "-D", "abc", "tree"},
                                                      {"-r", "--spaces=four", "tree"},
                                                      {"-r", "-D", "", "tree"},
                                                      {"-r", "-D", "4x", "tree"},
                                                      {"-r", "-D", "99999999999", "tree"},
                                                      {"-r", "tree", "-D", "-1"},
                                                      {"-r", "-D", " 4", "tree"}}) {
        ProgramResult result = runProgram(batch, arguments, folder.path);
        EXPECT_EQ(result.status, 2) << testing::PrintToString(arguments);
        EXPECT_NE(result.err.find("Try 'tabulose-batch --help' for more information.\n"),
                  std::string::npos);
    }
    EXPECT_TRUE(snapshot(folder.path) == before) << "nothing touched";
    ProgramResult help = runProgram(batch, {"--help"}, folder.path);
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with the text.
    EXPECT_EQ(help.out.rfind("Usage: tabulose-batch [OPTION]... PATH...\n", 0), 0u);
    ProgramResult version = runProgram(batch, {"--version"}, folder.path);
    EXPECT_EQ(version.status, 0);
    // TABULOSE_VERSION must be a string literal, as it is joined to its neighbours when the test
    // is compiled.
    EXPECT_EQ(version.out.rfind("tabulose-batch (Tabulose) " TABULOSE_VERSION "\n", 0), 0u);
}

} // namespace
