// The option scanner's results call by call, the -D reader, and how the driver
// fills its settings from the letters.
#include "driver/option_scanner.hpp"
#include "driver/settings.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// An argument vector as the system hands it over: the program's name first, a null last.
struct Arguments {
    // Owns the characters that pointers refers to, so it must not change once the constructor has
    // run. A copy of the struct would still point into the original's words.
    std::vector<std::string> words;
    std::vector<char*> pointers;
    explicit Arguments(std::vector<std::string> after) : words(std::move(after)) {
        // The name goes in before any pointer is taken: inserting moves the strings, and a short
        // string may keep its characters inside itself.
        words.insert(words.begin(), "tabulose");
        // By reference, since the address of a copy's characters would dangle after each turn.
        for (auto& word : words)
            pointers.push_back(word.data());
        pointers.push_back(nullptr);
    }
    // Counts words, not pointers, so the closing null is left out, as in argc.
    int count() const { return static_cast<int>(words.size()); }
    char** list() { return pointers.data(); }
};

// Results in the table's notation: a letter, "X=arg" for an argument, "error", "end".
std::string scanAll(std::vector<std::string> after, int* reports = nullptr) {
    Arguments arguments(std::move(after));
    // Holds the place reached between calls, also within a group of letters such as "-KT".
    OptionScanner scanner;
    std::string results;
    testing::internal::CaptureStderr();
    int errors = 0;
    // The bound stops a scanner that never reports its end; the results then lack "end" and the
    // comparison fails.
    for (int call = 0; call < 20; ++call) {
        // Cleared before each call, so that EINVAL below can only come from this one.
        errno = 0;
        int result = nextOption(scanner, arguments.count(), arguments.list(), optionLetters);
        if (!results.empty()) results += ", ";
        if (result == optionsEnded) {
            results += "end";
            break;
        }
        // An error does not end the scan: "-xK" gives an error for x and then still K.
        if (result == optionError) {
            EXPECT_EQ(errno, EINVAL);
            EXPECT_EQ(scanner.optionArgument, nullptr);
            results += "error";
            ++errors;
            continue;
        }
        results += static_cast<char>(result);
        // Tests the pointer, not the length, so an empty argument after "-I" shows as "I=" and
        // differs from a letter that takes none.
        if (scanner.optionArgument != nullptr) results += std::string("=") + scanner.optionArgument;
    }
    std::string report = testing::internal::GetCapturedStderr();
    std::string expected;
    // One line for each error and nothing else: stray output on stderr fails the comparison too.
    for (int i = 0; i < errors; ++i)
        expected += "get command line option: Invalid argument\n";
    EXPECT_EQ(report, expected);
    if (reports != nullptr) *reports = errors;
    return results;
}

struct ScanCase {
    std::vector<std::string> arguments;
    const char* results;
};

TEST(OptionScanner, ReturnsLettersAsTheTableSays) {
    const ScanCase cases[] = {
        {{"-K", "-T"}, "K, T, end"},
        {{"-KT"}, "K, T, end"},
        {{"-kt"}, "k, t, end"},
        {{"-Ia.txt", "-Ob.txt"}, "I=a.txt, O=b.txt, end"},
        {{"-I", "a.txt", "-O", "b.txt"}, "I=a.txt, O=b.txt, end"},
        {{"-D8"}, "D=8, end"},
        {{"-KIa.txt"}, "K, I=a.txt, end"},
        {{"-IK"}, "I=K, end"},
        {{"-I", "-K"}, "I=-K, end"},
        {{"-I"}, "error, end"},
        {{"a.txt", "-K"}, "end"},
        {{"-K", "a.txt", "-T"}, "K, end"},
        {{"-K", "--", "-T"}, "K, end"},
        {{"-K", "--T"}, "K, end"},
        {{"-K", "-", "-T"}, "K, end"},
        {{"/K"}, "end"},
        {{"-x", "-K"}, "error, end"},
        {{"-xK"}, "error, K, end"},
        {{"-:"}, "error, end"},
        {{"-?"}, "error, end"},
        {{"", "-K"}, "end"},
        {{}, "end"},
        {{"-xy"}, "error, error, end"},
        {{"-I", ""}, "I=, end"},
        {{"-KK"}, "K, K, end"},
    };
    for (const ScanCase& scan : cases) {
        std::string shown;
        // Brackets keep the words apart and make an empty one visible, as in "[-I][]".
        for (const auto& word : scan.arguments)
            shown += "[" + word + "]";
        EXPECT_EQ(scanAll(scan.arguments), scan.results) << "arguments " << shown;
    }
}

TEST(OptionScanner, StopsAtAWordAndLeavesItsIndex) {
    Arguments arguments({"-K", "name", "-T"});
    OptionScanner scanner;
    EXPECT_EQ(nextOption(scanner, arguments.count(), arguments.list(), optionLetters), 'K');
    EXPECT_EQ(nextOption(scanner, arguments.count(), arguments.list(), optionLetters),
              optionsEnded);
    // Index 0 is the program's name and 1 is "-K", so the word that stopped the scan is at 2,
    // where a caller can pick it up.
    EXPECT_EQ(scanner.nextIndex, 2);
}

TEST(OptionScanner, HandlesMoreArgumentsThanASixteenBitIndex) {
    // 40000 lies above 32767, the largest signed 16-bit value.
    std::vector<std::string> many(40000, "-K");
    Arguments arguments(many);
    OptionScanner scanner;
    int letters = 0;
    // Any result but K ends the loop, so a scan that stops early shows as a smaller count.
    while (nextOption(scanner, arguments.count(), arguments.list(), optionLetters) == 'K')
        ++letters;
    EXPECT_EQ(letters, 40000);
}

TEST(SpacesPerTab, ReadsWhiteSpaceSignAndDigitsModulo32Bits) {
    // Reading stops at the first byte that doesn't fit, and no digits give 0. Values wrap:
    // 99999999999 less 23 times 4294967296 is 1215752191, and -1 becomes 4294967295.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"8", 8},
        {"0", 0},
        {"", 0},
        {"abc", 0},
        {"12abc", 12},
        {" \t\n\v\f\r7", 7},
        {"+5", 5},
        {"-1", 4294967295u},
        {"-2147483648", 2147483648u},
        {"4294967295", 4294967295u},
        {"4294967296", 0},
        {"99999999999", 1215752191u},
        {"--1", 0},
        {"- 1", 0},
        {"1 2", 1},
        {"007", 7},
    };
    for (auto [text, value] : cases)
        EXPECT_EQ(readSpacesPerTab(text), value) << "\"" << text << "\"";
}

TEST(Settings, TakeTheLettersInBothCasesAndTheLastNameGiven) {
    // Mixes joined and separate arguments. "-Ib" replaces the name from "-ia", and "-1" after "-d"
    // is taken as its value although it begins with a dash.
    Arguments arguments({"-ia", "-Ib", "-o", "c", "-d", "-1", "-k", "-t", "-s"});
    RunSettings settings;
    OptionScanner scanner;
    EXPECT_TRUE(readOptions(settings, scanner, arguments.count(), arguments.list()).ok());
    EXPECT_EQ(settings.refusedOption, nullptr);
    EXPECT_STREQ(settings.inputPath, "b");
    EXPECT_STREQ(settings.outputPath, "c");
    EXPECT_EQ(settings.spacesPerTab, 4294967295u);
    EXPECT_TRUE(settings.deleteInputOnExit);
    EXPECT_TRUE(settings.beepOnExit);
    EXPECT_FALSE(settings.showProgress);
}

TEST(Settings, RefuseANameTooLongToKeep) {
    // The two sides of the limit: 255 characters are kept, 256 refused.
    std::string fits(255, 'a');
    std::string tooLong(256, 'b');
    Arguments arguments({"-I", fits, "-o", tooLong, "-O", "x"});
    RunSettings settings;
    OptionScanner scanner;
    // A refusal doesn't stop the reading: the later "-O" still sets the output path, while the
    // result and refusedOption go on naming "-o", in the case it was typed.
    Result refused = readOptions(settings, scanner, arguments.count(), arguments.list());
    EXPECT_STREQ(refused.what, "the name after -o is longer than 255 characters");
    EXPECT_STREQ(settings.refusedOption, "-o");
    EXPECT_EQ(settings.inputPath, fits);
    EXPECT_STREQ(settings.outputPath, "x");
}

} // namespace
