// The conversion of indentation only: its rules as a table, and the block function
// against the byte-at-a-time reference for every kind of split of the input and of
// the room for its output.
#include "convert/leading.hpp"
#include "convert/reference_leading.hpp"
#include "convert/streams.hpp"
#include "convert/test_inputs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// What a whole conversion yields once its steps are put together. Every test here gets one from
// convertInPieces, directly or through convertWhole, and compares it with the rule table or with
// referenceConvertLeading.
struct Converted {
    std::string output;
    std::uint64_t bytesChanged = 0;
};

// Feeds input in pieces whose sizes come from nextPiece, each converted into outputs of
// the sizes nextRoom gives, as a caller with a small buffer would.
template <class PieceSizes, class RoomSizes>
Converted convertInPieces(std::string_view input, std::uint32_t spacesPerTab, PieceSizes nextPiece,
                          RoomSizes nextRoom) {
    Converted converted;
    // One state serves all pieces, so a run of spaces cut between two pieces goes on counting in
    // the second.
    LeadingState state;
    std::vector<unsigned char> out;
    for (std::size_t at = 0; at < input.size();) {
        // The last piece is cut to what is left. nextPiece must give at least 1: a piece of 0
        // would leave at where it is, and the loop would not end.
        std::size_t piece = std::min<std::size_t>(nextPiece(), input.size() - at);
        // Each piece alone in a buffer of its size, so that the sanitizer sees a read past it.
        std::vector<unsigned char> bytes(input.begin() + static_cast<long>(at),
                                         input.begin() + static_cast<long>(at + piece));
        // A step may read less than it was offered, or read nothing and only write out spaces held
        // back, so the same piece is offered again from done until it is used up.
        for (std::size_t done = 0; done < piece;) {
            std::size_t room = nextRoom(piece - done + state.pendingSpaces);
            // The most a step can have to write: each remaining byte as itself, after the spaces
            // held back. With 3 spaces pending and only "x" left at 4 per tab, that is 3 + 1 = 4
            // bytes; a tab made only shortens the output.
            std::size_t enough = piece - done + state.pendingSpaces;
            out.assign(room, 0);
            LeadingStep step = convertLeading(bytes.data() + done, piece - done, spacesPerTab,
                                              state, out.data(), room);
            EXPECT_LE(step.written, room);
            // Taking the whole piece is demanded only when the room covers the worst case; with
            // less, a partial step is right.
            if (room >= enough) {
                EXPECT_EQ(step.read, piece - done) << "room " << room;
            }
            // Such a step would repeat unchanged for ever, so the test fails here and gives up
            // with what it has.
            if (step.read == 0 && step.written == 0) {
                ADD_FAILURE() << "no progress with room " << room;
                return converted;
            }
            converted.output.append(out.begin(), out.begin() + static_cast<long>(step.written));
            done += step.read;
        }
        at += piece;
    }
    // Spaces still held when the input ends are too few for a tab and come out as they are: "x\n
    // " at 4 per tab ends with its 3 spaces.
    converted.output.append(state.pendingSpaces, ' ');
    converted.bytesChanged = state.bytesChanged;
    return converted;
}

// Gives each step exactly the room it may need, so the check in convertInPieces requires every
// piece to be taken in one step.
Converted convertWhole(std::string_view input, std::uint32_t spacesPerTab, std::size_t piece) {
    return convertInPieces(
        input, spacesPerTab, [piece] { return piece; }, [](std::size_t enough) { return enough; });
}

struct RuleCase {
    const char* name;
    // A std::string rather than a C string, because one case begins with byte 0 and needs its
    // length given.
    std::string input;
    std::uint32_t spacesPerTab;
    std::string output;
};

// Only spaces before the first other byte of a line count, and a tab both stays and ends a run. In
// "  \t    x" at 4 per tab, the 2 spaces before the tab stay, and the 4 after it become a tab.
const RuleCase ruleCases[] = {
    {"empty input", "", 4, ""},
    {"indentation", "    x\n        y\n", 4, "\tx\n\t\ty\n"},
    {"alignment after code is kept", "int x;    // four\n", 4, "int x;    // four\n"},
    {"a string with four spaces", "    s = \"    \";\n", 4, "\ts = \"    \";\n"},
    {"code indented with a tab", "\tputs(\"a    b\");\n", 4, "\tputs(\"a    b\");\n"},
    {"CR LF", "    a\r\n    b\r\n", 4, "\ta\r\n\tb\r\n"},
    {"a CR alone is an ordinary byte", "\r    x", 4, "\r    x"},
    {"a tab ends a run and stays", "  \t    x", 4, "  \t\tx"},
    {"tabs around a run", "\t    \tx    y", 4, "\t\t\tx    y"},
    {"the remainder stays", "      x", 4, "\t  x"},
    {"fewer than a tab stay", "   x\n", 4, "   x\n"},
    {"a line of spaces alone", "        \n", 4, "\t\t\n"},
    {"empty lines", "\n\n    x\n\n", 4, "\n\n\tx\n\n"},
    {"no final newline, a whole tab", "x\n    ", 4, "x\n\t"},
    {"no final newline, fewer", "x\n   ", 4, "x\n   "},
    {"byte 0 ends the indentation", std::string("\0    x", 6), 4, std::string("\0    x", 6)},
    {"a form feed ends the indentation", "\f    x", 4, "\f    x"},
    {"zero per tab is one", "  x y\n \tz", 0, "\t\tx y\n\t\tz"},
    {"one per tab", "  x y", 1, "\t\tx y"},
    {"two per tab", "     x  y", 2, "\t\t x  y"},
    {"eight per tab", "        x    y\n       z", 8, "\tx    y\n       z"},
    {"the largest count copies", std::string(5000, ' ') + "x", 4294967295u,
     std::string(5000, ' ') + "x"},
};

TEST(Leading, FollowsTheRulesWithEverySplit) {
    // Pieces of 1 cut every run at every place; the largest size exceeds every input in the table,
    // so each goes through whole.
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{1} << 20}) {
        for (const RuleCase& rule : ruleCases) {
            SCOPED_TRACE(std::string(rule.name) + ", pieces of " + std::to_string(piece));
            Converted got = convertWhole(rule.input, rule.spacesPerTab, piece);
            EXPECT_EQ(got.output, rule.output);
            // Tabs of the input are all kept, so the surplus in the output is the number of tabs
            // made.
            auto tabs = std::count(rule.output.begin(), rule.output.end(), '\t') -
                        std::count(rule.input.begin(), rule.input.end(), '\t');
            // The count grows by 3 for each tab made, whatever spacesPerTab is. "  x y\n \tz" at 0
            // per tab has 4 tabs out and 1 in, so 3 made and 9 counted.
            EXPECT_EQ(got.bytesChanged, 3 * static_cast<std::uint64_t>(tabs));
        }
    }
}

TEST(Leading, EqualsTheByteLoopOnRandomInputs) {
    // A fixed seed repeats the same inputs, blocks and rooms on every run, so a failing round can
    // be reproduced.
    std::mt19937 random(20261223);
    const std::uint32_t perTab[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 4294967295u};
    const std::size_t blockSizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 64, 4096};
    for (int round = 0; round < 40; ++round) {
        std::string input = randomIndentedText(random, 1 + random() % 20000);
        for (std::uint32_t spacesPerTab : perTab) {
            SCOPED_TRACE("round " + std::to_string(round) + ", spacesPerTab " +
                         std::to_string(spacesPerTab));
            ReferenceResult expected = referenceConvertLeading(input, spacesPerTab);
            std::size_t block = blockSizes[random() % std::size(blockSizes)];
            Converted fixed = convertWhole(input, spacesPerTab, block);
            // Comparing positions keeps a failure message to one number instead of two texts of up
            // to 20000 bytes or so.
            ASSERT_EQ(firstDifference(fixed.output, expected.output), noDifference)
                << "blocks of " << block;
            ASSERT_EQ(fixed.bytesChanged, expected.bytesChanged);
            // Ragged pieces into small rooms: a run held back comes out a little at a time.
            Converted ragged = convertInPieces(
                input, spacesPerTab, [&random] { return 1 + random() % 300; },
                [&random](std::size_t enough) {
                    // Never 0, since a step without room could make no progress. Near the end of a
                    // piece the small room may still be enough, and then the whole rest must be
                    // taken.
                    return random() % 4 == 0 ? enough : 1 + random() % 40;
                });
            ASSERT_EQ(firstDifference(ragged.output, expected.output), noDifference)
                << "random pieces";
            ASSERT_EQ(ragged.bytesChanged, expected.bytesChanged);
        }
    }
}

TEST(Leading, LongRunsCrossBlocksAndSmallRooms) {
    // Indentation far longer than a block, as tabs and as spaces held back to the end.
    const std::string run(3 * defaultBlockSize + 5, ' ');
    // The same run stands as indentation, after code where it must be copied, and at the end with
    // no newline to close it.
    const std::string text = run + "x" + run + "\n" + run;
    // At 3 per tab the run gives defaultBlockSize + 1 tabs and leaves 2 spaces, so a remainder has
    // to be carried over the block ends.
    for (std::uint32_t spacesPerTab : {1u, 3u, 4u, 4294967295u}) {
        SCOPED_TRACE("spacesPerTab " + std::to_string(spacesPerTab));
        ReferenceResult expected = referenceConvertLeading(text, spacesPerTab);
        Converted got = convertWhole(text, spacesPerTab, defaultBlockSize);
        EXPECT_EQ(got.output, expected.output);
        EXPECT_EQ(got.bytesChanged, expected.bytesChanged);
        // The room stays at 4096 however much is pending, so a longer run held back needs several
        // steps to come out.
        Converted cramped = convertInPieces(
            text, spacesPerTab, [] { return defaultBlockSize; },
            [](std::size_t) { return std::size_t{4096}; });
        EXPECT_EQ(cramped.output, expected.output);
    }
}

} // namespace
