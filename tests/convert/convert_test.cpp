// The conversion: its rules as a table, and the block kernels against the
// byte-at-a-time reference for every kind of split of the input.
#include "convert/convert.hpp"
#include "convert/kernels.hpp"
#include "support/captured_output.hpp"
#include "support/reference_conversion.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// Runs inputs through the block kernels, cut into pieces of many sizes, and holds the output and
// the count of changed bytes to a table of rules or to referenceConvert. convertInPieces is the
// common path: one set of counters passes through all pieces, so a run of spaces cut by a piece's
// end must come out as if it were whole, and finishConversion then settles what is still held
// back. Most tests go through every kernel that both the processor and spacesPerTab allow, while
// the last takes the one chooseKernel picks. Converted carries the two results that are compared.
struct Converted {
    std::string output;
    std::uint64_t bytesChanged;
};

// Feeds input to the kernel in pieces whose sizes come from nextPiece.
template <class PieceSizes>
Converted convertInPieces(Kernel kernel, std::string_view input, std::uint32_t spacesPerTab,
                          PieceSizes nextPiece, std::uint64_t bytesChanged = 0) {
    CapturedOutput out;
    ConversionCounters counters;
    // A start other than zero lets a test bring the count close to a limit without converting
    // gigabytes.
    counters.bytesChanged = bytesChanged;
    std::size_t at = 0;
    while (at < input.size()) {
        // The last piece is cut to what remains. nextPiece must not return 0, or the loop would
        // never advance.
        std::size_t piece = std::min<std::size_t>(nextPiece(), input.size() - at);
        convertBlockWith(kernel, reinterpret_cast<const unsigned char*>(input.data()) + at, piece,
                         spacesPerTab, counters, *out.buffer);
        at += piece;
    }
    // Spaces at the end of the input may still be pending, because more could have followed.
    // Without this call they would be missing from the output.
    finishConversion(counters, *out.buffer);
    EXPECT_EQ(counters.pendingSpaces, 0u);
    return {out.bytes(), counters.bytesChanged};
}

// Where two outputs part, and what stands there: short enough to read in a failure.
std::string difference(const std::string& got, const std::string& expected) {
    // Equal outputs give an empty string, so callers compare the result with "" and a failure
    // prints a short excerpt, not thousands of bytes.
    if (got == expected) return "";
    std::size_t at = 0;
    // If one output is the beginning of the other, the loop stops at the end of the shorter one
    // and that side's excerpt is empty.
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    // Shows at most 12 bytes: a tab as \t, a space as an underscore and anything else as #, so
    // that control bytes do not reach the log.
    auto around = [at](const std::string& text) {
        std::string shown;
        for (std::size_t i = at; i < text.size() && i < at + 12; ++i)
            shown += text[i] == '\t' ? "\\t" : text[i] == ' ' ? "_" : "#";
        return shown;
    };
    return "differs at " + std::to_string(at) + " of " + std::to_string(expected.size()) +
           ": got " + around(got) + ", expected " + around(expected);
}

// Every kernel this processor runs.
std::vector<const KernelEntry*> runnableKernels() {
    std::vector<const KernelEntry*> kernels;
    // A kernel is left out unless the processor has every feature it needs, since running
    // instructions the processor lacks would end the test program.
    for (const KernelEntry* kernel : builtKernels())
        if (processorFeatures().hasAll(kernel->needs)) kernels.push_back(kernel);
    return kernels;
}

bool converts(const KernelEntry& kernel, std::uint32_t spacesPerTab) {
    // Zero spaces per tab counts as one, as the rule table also demands. Both ends of the kernel's
    // range are included.
    std::uint32_t perTab = spacesPerTab == 0 ? 1 : spacesPerTab;
    return kernel.fewestSpaces <= perTab && perTab <= kernel.mostSpaces;
}

struct RuleCase {
    const char* name;
    std::string input;
    std::uint32_t spacesPerTab;
    std::string output;
    // Grows by 3 for each tab made, however many spaces it replaces: nine spaces at four per tab
    // give two tabs, one space left over and a count of 6.
    std::uint64_t bytesChanged;
};

// Must stand before ruleCases, which uses it while being built: objects in one file are
// initialized in the order they are written.
const std::string spaces4 = "    ";

const RuleCase ruleCases[] = {
    {"empty input", "", 4, "", 0},
    {"four spaces between letters", "x    y", 4, "x\ty", 3},
    {"nine spaces then x", std::string(9, ' ') + "x", 4, "\t\t x", 6},
    {"three spaces at the end", "a   ", 4, "a   ", 0},
    {"eight spaces at the end", std::string(8, ' '), 4, "\t\t", 6},
    {"a tab breaks the run", "  \t  ", 4, "  \t  ", 0},
    {"a line end breaks the run", "  \r\n  x", 4, "  \r\n  x", 0},
    {"bytes 26 and 255 are ordinary", "a\x1a" + spaces4 + "\xff" + spaces4 + "b", 4,
     "a\x1a\t\xff\tb", 6},
    {"byte 0 is ordinary", std::string("\0    \0", 6), 4, std::string("\0\t\0", 3), 3},
    {"eight per tab", std::string(8, ' ') + "|" + std::string(7, ' ') + "x", 8,
     "\t|" + std::string(7, ' ') + "x", 3},
    {"one per tab", "x y", 1, "x\ty", 3},
    {"zero per tab is one", "x y   ", 0, "x\ty\t\t\t", 12},
    {"the largest count copies", std::string(5000, ' ') + "x", 4294967295u,
     std::string(5000, ' ') + "x", 0},
    {"runs ignore columns", "ab  cd    ef", 2, "ab\tcd\t\tef", 9},
    {"a run that is one short", "a" + std::string(15, ' ') + "b", 16,
     "a" + std::string(15, ' ') + "b", 0},
};

TEST(Conversion, FollowsTheRulesWithEveryKernelAndSplit) {
    for (const KernelEntry* kernel : runnableKernels()) {
        // Pieces of 1 cut every run between all its spaces, pieces of 3 split a run of four, and
        // 2^20 is longer than any input in the table, so it goes through whole.
        for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
            for (const RuleCase& rule : ruleCases) {
                // A kernel takes only the counts within its range; the other rules are skipped for
                // it, not failed.
                if (!converts(*kernel, rule.spacesPerTab)) continue;
                SCOPED_TRACE(std::string(kernel->name) + ", pieces of " + std::to_string(piece) +
                             ": " + rule.name);
                Converted got = convertInPieces(kernel->convert, rule.input, rule.spacesPerTab,
                                                [piece] { return piece; });
                EXPECT_EQ(got.output, rule.output);
                EXPECT_EQ(got.bytesChanged, rule.bytesChanged);
            }
        }
    }
}

// Inputs shaped to hit every branch: mostly spaces, the bytes that end runs, long runs.
std::string randomInput(std::mt19937& random, std::size_t length) {
    static const char others[] = {'\t', '\n', '\r', '\x1a', '\xff', '\0', 'a', 'Z'};
    std::string text;
    while (text.size() < length) {
        // Of 100 picks, 55 add one space, 5 a run of up to 69, 2 a run of up to 4999, and 38 one
        // of the eight other bytes.
        auto pick = static_cast<unsigned>(random() % 100);
        if (pick < 55)
            text += ' ';
        else if (pick < 60)
            text.append(random() % 70, ' ');
        else if (pick < 62)
            text.append(random() % 5000, ' ');
        else
            text += others[random() % sizeof others];
    }
    // The last run may overshoot the length asked for, so the surplus is cut off.
    text.resize(length);
    return text;
}

TEST(Conversion, EqualsTheByteLoopOnRandomInputs) {
    std::mt19937 random(20261222);
    const std::uint32_t perTab[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 4294967295u};
    // Sizes just below, at and above 8, 16, 32 and 64 put the cuts on and beside the widths at
    // which block code tends to go wrong.
    const std::size_t blockSizes[] = {1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 64, 65, 4096};
    for (int round = 0; round < 40; ++round) {
        std::string input = randomInput(random, 1 + random() % 20000);
        for (std::uint32_t spacesPerTab : perTab) {
            // The reference depends only on the input and the count, so one result serves all
            // kernels.
            ReferenceResult expected = referenceConvert(input, spacesPerTab);
            for (const KernelEntry* kernel : runnableKernels()) {
                if (!converts(*kernel, spacesPerTab)) continue;
                SCOPED_TRACE(std::string(kernel->name) + ", round " + std::to_string(round) +
                             ", spacesPerTab " + std::to_string(spacesPerTab));
                std::size_t block = blockSizes[random() % std::size(blockSizes)];
                Converted fixed = convertInPieces(kernel->convert, input, spacesPerTab,
                                                  [block] { return block; });
                ASSERT_EQ(difference(fixed.output, expected.output), "") << "blocks of " << block;
                ASSERT_EQ(fixed.bytesChanged, expected.bytesChanged);
                // Pieces of 1 to 300 bytes, drawn anew each time, move the cuts about within the
                // input, which a fixed block size cannot do.
                Converted ragged = convertInPieces(kernel->convert, input, spacesPerTab,
                                                   [&random] { return 1 + random() % 300; });
                ASSERT_EQ(difference(ragged.output, expected.output), "") << "random pieces";
                ASSERT_EQ(ragged.bytesChanged, expected.bytesChanged);
            }
        }
    }
}

TEST(Conversion, CountsPastFourGigabytesOfChanges) {
    // Two below 2^32. The smaller case adds 6 and ends at 2^32 + 4, where a 32-bit count would
    // have wrapped round to 4.
    const std::uint64_t start = (std::uint64_t{1} << 32) - 2;
    for (const KernelEntry* kernel : runnableKernels()) {
        for (std::uint32_t spacesPerTab : {1u, 4u}) {
            if (!converts(*kernel, spacesPerTab)) continue;
            SCOPED_TRACE(std::string(kernel->name) + ", spacesPerTab " +
                         std::to_string(spacesPerTab));
            Converted got = convertInPieces(
                kernel->convert, std::string(8, ' ') + "x", spacesPerTab,
                [] { return std::size_t{64}; }, start);
            // Eight spaces make 8 / spacesPerTab tabs of 3 each: 24 at one per tab, 6 at four.
            EXPECT_EQ(got.bytesChanged, start + 24 / spacesPerTab);
        }
    }
}

TEST(Conversion, LongRunsCostNoMemoryAndCrossBlocks) {
    // A run far longer than a block, as tabs and as spaces held back to the end.
    const std::string run(3 * defaultBlockSize + 5, ' ');
    std::string text = run;
    text += 'x';
    // Nothing follows the second run, so its end is reached only in finishConversion. With the
    // largest count no tab is ever made, and both runs must come back as spaces.
    text += run;
    for (std::uint32_t spacesPerTab : {1u, 3u, 4u, 4294967295u}) {
        ReferenceResult expected = referenceConvert(text, spacesPerTab);
        // Uses the kernel chosen for this processor and count, so that the choice itself is tested
        // along with the conversion.
        Converted got = convertInPieces(chooseKernel(processorFeatures(), spacesPerTab).convert,
                                        text, spacesPerTab, [] { return defaultBlockSize; });
        EXPECT_EQ(got.output, expected.output);
        EXPECT_EQ(got.bytesChanged, expected.bytesChanged);
    }
}

} // namespace
