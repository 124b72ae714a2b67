// The conversion over the streams on POSIX descriptors: the whole loop on a file, the
// hook at its stops and block ends, and a read error kept; and the placement of a new
// version over the file it was made from.
#include "convert/convert.hpp"
#include "convert/placement.hpp"
#include "convert/read_size.hpp"
#include "support/captured_output.hpp"
#include "support/files.hpp"
#include "support/reference_conversion.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The whole loop on a file: the hook is called at each stop it asks for and at every
// block end, and sees the position after the bytes handled.
std::vector<std::uint64_t> hookCalls;
std::uint64_t stopEvery10(void*, std::uint64_t position) {
    hookCalls.push_back(position);
    return (position / 10 + 1) * 10;
}

TEST(Conversion, CallsTheHookAtStopsAndBlockEnds) {
    FILE* source = std::tmpfile();
    std::string text = "a    b" + std::string(30, ' ') + "c";
    std::fwrite(text.data(), 1, text.size(), source);
    std::fflush(source);
    auto input = std::make_unique<InputStream>();
    input->fd = ::open(("/proc/self/fd/" + std::to_string(fileno(source))).c_str(), O_RDONLY);
    ASSERT_GE(input->fd, 0);
    CapturedOutput out;
    ConversionCounters counters;
    hookCalls.clear();
    setReadSize(16);
    convertSpaceRuns(*input, *out.buffer, 4, counters, {stopEvery10, nullptr});
    setReadSize(0);
    closeInput(*input);
    std::fclose(source);
    EXPECT_EQ(hookCalls, (std::vector<std::uint64_t>{1, 10, 16, 20, 30, 32, 37}));
    EXPECT_EQ(out.bytes(), referenceConvert(text, 4).output);
    EXPECT_EQ(input->position, text.size());
}

TEST(Conversion, StopsAtAReadErrorAndKeepsIt) {
    auto input = std::make_unique<InputStream>();
    ASSERT_TRUE(openInput(*input, "/").ok());
    CapturedOutput out;
    ConversionCounters counters;
    convertSpaceRuns(*input, *out.buffer, 4, counters, {});
    EXPECT_EQ(input->reading.error, EISDIR);
    closeInput(*input);
}

} // namespace

// The placement as a program that converts files in place builds on it: the new version
// of the very file that was read goes over it whole, or nowhere, and nothing is left.
namespace {

bool hiddenCopyLeft(const TemporaryFolder& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        if (entry.path().filename().string().rfind(".tabulose-", 0) == 0) return true;
    return false;
}

// The file read, and a placement opened over it, as far as fd.
struct Rewrite {
    std::unique_ptr<InputStream> input = std::make_unique<InputStream>();
    Placement place;
    int fd = -1;
    PlacementOptions options{0666, false};
    Result open(const std::string& path) {
        Result opened = openInput(*input, path.c_str());
        if (!opened) return opened;
        opened = findPlacement(place, path.c_str(), &input->name, options, fd);
        if (!opened) return opened;
        if (compareFiles(place.found, input->opened) != FileMatch::same)
            return refusal("not the file read");
        place.held = &input->fd;
        return openPlacement(place, options, fd);
    }
    ~Rewrite() {
        if (fd >= 0) ::close(fd);
        closeInput(*input);
    }
};

TEST(Placement, ReplacesTheVeryFileReadKeepingItsModeAndTimes) {
    TemporaryFolder folder;
    const std::string path = folder / "f.txt";
    writeFile(path, "a    b\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    timespec times[2] = {{1000000000, 5}, {1000000000, 7}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    Rewrite rewrite;
    ASSERT_TRUE(rewrite.open(path));
    EXPECT_EQ(rewrite.place.way, PlacementWay::asideReplacing);
    ASSERT_EQ(::write(rewrite.fd, "a\tb\n", 4), 4);
    ASSERT_TRUE(completePlacement(rewrite.place, rewrite.fd, {4, true}));
    EXPECT_EQ(readFile(path), "a\tb\n");
    struct stat about {};
    ASSERT_EQ(::stat(path.c_str(), &about), 0);
    EXPECT_EQ(about.st_mode & 07777, 0640u);
    EXPECT_EQ(about.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(about.st_mtim.tv_nsec, 7);
    EXPECT_EQ(abandonPlacement(rewrite.place, rewrite.fd), Abandoned::nothing) << "it is done";
    EXPECT_FALSE(hiddenCopyLeft(folder));
}

TEST(Placement, LeavesTheFileAsItWasWhenItsNameLeadsElsewhere) {
    TemporaryFolder folder;
    const std::string path = folder / "f.txt";
    writeFile(path, "a    b\n");
    Rewrite rewrite;
    ASSERT_TRUE(rewrite.open(path));
    ASSERT_EQ(::write(rewrite.fd, "a\tb\n", 4), 4);
    writeFile(folder / "other", "other");
    ASSERT_EQ(::rename((folder / "other").c_str(), path.c_str()), 0);
    Result placed = completePlacement(rewrite.place, rewrite.fd, {4});
    EXPECT_STREQ(placed.what, "its name now leads to another file");
    EXPECT_EQ(abandonPlacement(rewrite.place, rewrite.fd), Abandoned::leftAsItWas);
    EXPECT_EQ(readFile(path), "other");
    EXPECT_FALSE(hiddenCopyLeft(folder));
}

TEST(Placement, RefusesWhatCannotBeWrittenAsideWhenNotToBeWrittenInPlace) {
    for (const char* setup : {"ln -s target f.txt", "ln target f.txt"}) {
        SCOPED_TRACE(setup);
        TemporaryFolder folder;
        writeFile(folder / "target", "a    b\n");
        ASSERT_EQ(std::system(("cd '" + folder.path + "' && " + setup).c_str()), 0);
        Rewrite rewrite;
        Result opened = rewrite.open(folder / "f.txt");
        EXPECT_STREQ(opened.what, "it cannot be written aside");
        EXPECT_EQ(readFile(folder / "target"), "a    b\n");
        EXPECT_FALSE(hiddenCopyLeft(folder));
    }
}

} // namespace
