// Where a conversion first changes its input, for the whole conversion and for
// indentation only: a table, and the search against the byte-at-a-time references on
// random inputs cut at every block size, never reading a piece past the change.
#include "convert/changes.hpp"
#include "convert/reference_leading.hpp"
#include "convert/test_inputs.hpp"
#include "support/reference_conversion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using Search = std::uint64_t (*)(const unsigned char*, std::size_t, std::uint32_t, ChangeSearch&);

struct Found {
    std::uint64_t at = noChange;
    std::size_t pieceStart = 0; // the piece that said so
    std::size_t pieceEnd = 0;
};

template <class PieceSizes>
Found searchInPieces(Search search, std::string_view input, std::uint32_t spacesPerTab,
                     PieceSizes nextPiece) {
    ChangeSearch state;
    for (std::size_t at = 0; at < input.size();) {
        std::size_t piece = std::min<std::size_t>(nextPiece(), input.size() - at);
        // Each piece alone in a buffer of its size, so that the sanitizer sees a read past it.
        std::vector<unsigned char> bytes(input.begin() + static_cast<long>(at),
                                         input.begin() + static_cast<long>(at + piece));
        std::uint64_t found = search(bytes.data(), piece, spacesPerTab, state);
        EXPECT_EQ(state.position, at + piece);
        if (found != noChange) return {found, at, at + piece};
        at += piece;
    }
    return {noChange, input.size(), input.size()};
}

struct SearchCase {
    const char* name;
    std::string input;
    std::uint32_t spacesPerTab;
    std::uint64_t whole;   // where the whole conversion first changes it
    std::uint64_t leading; // where the conversion of indentation does
};

const SearchCase searchCases[] = {
    {"empty input", "", 4, noChange, noChange},
    {"four spaces after code", "x    y", 4, 1, noChange},
    {"indentation", "x\n    y", 4, 2, 2},
    {"three spaces", "   x   ", 4, noChange, noChange},
    {"a tab between", "  \t  x", 4, noChange, noChange},
    {"alignment, then indentation", "a  b    c\n\t    d", 4, 4, 11},
    {"one per tab", "\tx y\n \tz", 1, 2, 5},
    {"zero per tab is one", "\tx y\n \tz", 0, 2, 5},
    {"eight per tab", "       x        y", 8, 8, noChange},
    {"nine spaces make a tab at their start", "         x", 4, 0, 0},
    {"a space alone at the end", "x ", 2, noChange, noChange},
    {"spaces at the very end", "x\n      ", 3, 2, 2},
    {"CR LF", "a\r\n    b", 4, 3, 3},
    {"the largest count", std::string(5000, ' '), 4294967295u, noChange, noChange},
};

TEST(FirstChange, FollowsTheRulesWithEverySplit) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{64}}) {
        for (const SearchCase& row : searchCases) {
            SCOPED_TRACE(std::string(row.name) + ", pieces of " + std::to_string(piece));
            auto pieces = [piece] { return piece; };
            EXPECT_EQ(searchInPieces(findFirstChange, row.input, row.spacesPerTab, pieces).at,
                      row.whole);
            EXPECT_EQ(
                searchInPieces(findFirstLeadingChange, row.input, row.spacesPerTab, pieces).at,
                row.leading);
        }
    }
}

TEST(FirstChange, FindsEveryRunOfATabWhereverItStands) {
    // Runs of N - 1, N and N + 1 spaces at every offset within a word, after code and
    // after tabs of indentation, for every way the search looks for runs.
    for (std::uint32_t spacesPerTab = 1; spacesPerTab <= 20; ++spacesPerTab) {
        for (std::size_t offset = 0; offset < 16; ++offset) {
            for (std::uint32_t length = spacesPerTab - 1; length <= spacesPerTab + 1; ++length) {
                SCOPED_TRACE(std::to_string(length) + " spaces after " + std::to_string(offset) +
                             " bytes, spacesPerTab " + std::to_string(spacesPerTab));
                const bool makesATab = length >= spacesPerTab;
                std::string run = std::string(length, ' ') + "x" + std::string(40, 'y');
                auto whole = [] { return std::size_t{1} << 20; };
                Found afterCode = searchInPieces(findFirstChange, std::string(offset, 'x') + run,
                                                 spacesPerTab, whole);
                EXPECT_EQ(afterCode.at, makesATab ? offset : noChange);
                Found indented = searchInPieces(
                    findFirstLeadingChange, std::string(offset, '\t') + run, spacesPerTab, whole);
                EXPECT_EQ(indented.at, makesATab ? offset : noChange);
                Found aligned =
                    searchInPieces(findFirstLeadingChange, std::string(offset + 1, 'x') + run,
                                   spacesPerTab, whole);
                EXPECT_EQ(aligned.at, noChange);
            }
        }
    }
}

// Holds a search to where the reference's output first differs from the input, said by
// the piece that holds the run's last space and by none before it.
void expectFound(Search search, const std::string& input, const std::string& output,
                 std::uint32_t spacesPerTab, const Found& found) {
    std::uint64_t expected = firstDifference(input, output);
    ASSERT_EQ(found.at, expected);
    if (expected == noChange) return;
    std::uint64_t lastSpace = expected + std::max(spacesPerTab, 1u) - 1;
    EXPECT_GE(lastSpace, found.pieceStart);
    EXPECT_LT(lastSpace, found.pieceEnd);
    // From there a conversion started afresh gives the rest.
    std::string rest = input.substr(expected);
    std::string restConverted = search == findFirstChange
                                    ? referenceConvert(rest, spacesPerTab).output
                                    : referenceConvertLeading(rest, spacesPerTab).output;
    EXPECT_EQ(restConverted, output.substr(expected));
}

TEST(FirstChange, EqualsTheByteLoopsOnRandomInputs) {
    std::mt19937 random(20261224);
    const std::uint32_t perTab[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 4294967295u};
    const std::size_t blockSizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 64, 4096};
    for (int round = 0; round < 300; ++round) {
        std::string raw = randomIndentedText(random, 1 + random() % (round % 2 ? 200 : 6000));
        for (std::uint32_t spacesPerTab : perTab) {
            // Also text converted already, as a check meets it: unchanged by that
            // conversion, and by indentation only changed or not.
            auto shape = random() % 3;
            std::string input = shape == 0   ? raw
                                : shape == 1 ? referenceConvert(raw, spacesPerTab).output
                                             : referenceConvertLeading(raw, spacesPerTab).output;
            SCOPED_TRACE("round " + std::to_string(round) + ", spacesPerTab " +
                         std::to_string(spacesPerTab) + ", shape " + std::to_string(shape));
            std::size_t block = blockSizes[random() % std::size(blockSizes)];
            auto fixed = [block] { return block; };
            auto ragged = [&random] { return 1 + random() % 300; };
            std::string whole = referenceConvert(input, spacesPerTab).output;
            std::string leading = referenceConvertLeading(input, spacesPerTab).output;
            expectFound(findFirstChange, input, whole, spacesPerTab,
                        searchInPieces(findFirstChange, input, spacesPerTab, fixed));
            expectFound(findFirstChange, input, whole, spacesPerTab,
                        searchInPieces(findFirstChange, input, spacesPerTab, ragged));
            expectFound(findFirstLeadingChange, input, leading, spacesPerTab,
                        searchInPieces(findFirstLeadingChange, input, spacesPerTab, fixed));
            expectFound(findFirstLeadingChange, input, leading, spacesPerTab,
                        searchInPieces(findFirstLeadingChange, input, spacesPerTab, ragged));
        }
    }
}

} // namespace
