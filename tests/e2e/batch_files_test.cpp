// tabulose-batch and what a file is: a file with a NUL byte anywhere is left as it
// was, a sparse one too unless forced, when it keeps its holes.
#include "support/file_states.hpp"
#include "support/reference_conversion.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string batch = BATCH_PATH;

// A NUL byte anywhere makes a file binary: it is left exactly as it was, and a copy
// aside begun before the NUL was found leaves nothing behind. With -f it is converted.
TEST(BatchFiles, LeavesAFileWithANulByteAnywhereAsItWas) {
    const std::string nul(1, '\0');
    const std::pair<const char*, std::string> files[] = {
        {"past the first half mebibyte",
         std::string(std::size_t{600} * 1024, 'x') + nul + "    x\n"},
        {"after a run, past what a job holds",
         "    x\n" + std::string(std::size_t{3} << 20, 'x') + nul},
        {"the last byte", "    x\n" + nul},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        TemporaryFolder folder;
        writeFile(folder / "data.bin", bytes);
        ageFile(folder / "data.bin");
        auto before = snapshot(folder.path);
        ProgramResult result = runProgram(batch, {"data.bin"}, folder.path);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(linesOf(result.err).front(),
                  "tabulose-batch: data.bin: skipped: binary file (it holds a NUL byte)");
        EXPECT_TRUE(snapshot(folder.path) == before) << "untouched, and no name more";
        ProgramResult forced = runProgram(batch, {"-q", "-f", "data.bin"}, folder.path);
        EXPECT_EQ(forced.status, 0) << forced.err;
        EXPECT_EQ(readFile(folder / "data.bin"), referenceConvert(bytes, 4).output);
    }
}

// A sparse file's holes read as NUL bytes: it is skipped. With -f it is converted and
// its holes stay holes, so that it takes little more room than before: with a run at
// its start, and with its first run after a hole, which the start's copy then keeps.
TEST(BatchFiles, SkipsASparseFileAndKeepsItsHolesWhenForced) {
    const std::uint64_t size = std::uint64_t{100} << 20;
    const std::uint64_t middle = size / 2;
    struct Piece {
        std::uint64_t at;
        std::string bytes;
    };
    const std::pair<const char*, std::vector<Piece>> rows[] = {
        {"a run at the start", {{0, "    a\n"}, {middle, "    b\n"}}},
        {"the first run after a hole", {{0, "a\n"}, {middle, "    b\n"}, {middle + 4096, "c"}}},
    };
    for (const auto& [name, pieces] : rows) {
        SCOPED_TRACE(name);
        TemporaryFolder folder;
        const std::string path = folder / "sparse.img";
        // NUL bytes end every run: each piece converts on its own, between its holes.
        std::string expected;
        std::uint64_t end = 0;
        {
            std::ofstream file(path, std::ios::binary);
            for (const Piece& piece : pieces) {
                file.seekp(static_cast<std::streamoff>(piece.at));
                file << piece.bytes;
                expected.append(piece.at - end, '\0');
                expected += referenceConvert(piece.bytes, 4).output;
                end = piece.at + piece.bytes.size();
            }
        }
        expected.append(size - end, '\0');
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
        ageFile(path);
        auto used = [&] {
            struct stat about {};
            ::stat(path.c_str(), &about);
            return static_cast<std::uint64_t>(about.st_blocks) * 512;
        };
        if (used() > (std::uint64_t{1} << 20)) GTEST_SKIP() << "this file system keeps no holes";
        FileState before = stateOf(path);

        ProgramResult result = runProgram(batch, {"sparse.img"}, folder.path);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(linesOf(result.err).front(),
                  "tabulose-batch: sparse.img: skipped: binary file (it holds a NUL byte)");
        EXPECT_TRUE(stateOf(path) == before) << "untouched";

        ProgramResult forced = runProgram(batch, {"-q", "-f", "sparse.img"}, folder.path);
        EXPECT_EQ(forced.status, 0) << forced.err;
        std::string now = readFile(path);
        ASSERT_EQ(now.size(), expected.size());
        EXPECT_TRUE(now == expected) << "as tabulose converts it";
        EXPECT_LT(used(), std::uint64_t{1} << 20) << "still sparse";
    }
}

} // namespace
