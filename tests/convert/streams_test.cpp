// The conversion over the streams on POSIX descriptors: the whole loop on a file, the
// hook at its stops and block ends, and a read error kept.
#include "convert/convert.hpp"
#include "support/captured_output.hpp"
#include "support/reference_conversion.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// The whole loop on a file: the hook is called at each stop it asks for and at every
// block end, and sees the position after the bytes handled.
std::vector<std::uint64_t> hookCalls;
std::uint64_t stopEvery10(std::uint64_t position) {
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
    input->blockSize = 16;
    CapturedOutput out;
    ConversionCounters counters;
    hookCalls.clear();
    convertSpaceRuns(*input, *out.stream, 4, counters, stopEvery10);
    closeInput(*input);
    std::fclose(source);
    EXPECT_EQ(hookCalls, (std::vector<std::uint64_t>{1, 10, 16, 20, 30, 32, 37}));
    EXPECT_EQ(out.bytes(), referenceConvert(text, 4).output);
    EXPECT_EQ(input->position, text.size());
}

TEST(Conversion, StopsAtAReadErrorAndKeepsIt) {
    auto input = std::make_unique<InputStream>();
    ASSERT_TRUE(openInput(*input, "/"));
    CapturedOutput out;
    ConversionCounters counters;
    convertSpaceRuns(*input, *out.stream, 4, counters, nullptr);
    EXPECT_EQ(input->error, EISDIR);
    closeInput(*input);
}

} // namespace
