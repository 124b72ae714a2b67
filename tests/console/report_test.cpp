// The one form of a failure's line: the parts given, in order, never a line cut.
#include "console/report.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

// Checks the line that reports a failure, from the reason held in a Result to the text on stderr.
// The parts are joined either at once by formatReport or in two steps, where prepareReport fixes
// the beginning and reportPrepared adds the tail. The tests cover parts left out, a name too long
// for the buffer, and a report that was never prepared.
struct ReportRow {
    const char* name;
    const char* context;
    Result result;
    const char* expected;
};

TEST(Report, JoinsTheGivenPartsInOrder) {
    const ReportRow rows[] = {
        {"in.txt", nullptr, systemFailure(EIO), "tabulose: in.txt: Input/output error\n"},
        {"in.txt", "not deleted", refusal("it is a symbolic link"),
         "tabulose: in.txt: not deleted: it is a symbolic link\n"},
        {"in.txt", "not deleted", refusal("its name cannot be checked", EACCES),
         "tabulose: in.txt: not deleted: its name cannot be checked: Permission denied\n"},
        {nullptr, nullptr, refusal("program file is damaged or has been modified"),
         "tabulose: program file is damaged or has been modified\n"},
        {nullptr, nullptr, systemFailure(0), "tabulose: Input/output error\n"},
        {"in.txt", "not deleted",
         endingIn(refusal("it could not be removed and is kept as ", EACCES), ".tabulose-0123"),
         "tabulose: in.txt: not deleted: it could not be removed and is kept as .tabulose-0123: "
         "Permission denied\n"},
        {"out.txt", nullptr, endingIn(refusal("the file that was under its name is left as "), ""),
         "tabulose: out.txt: the file that was under its name is left as \n"},
        // Only words of ours end in a name.
        {"out.txt", nullptr, endingIn(systemFailure(ENOSPC), ".tabulose-0123"),
         "tabulose: out.txt: No space left on device\n"},
    };
    for (const ReportRow& row : rows) {
        char line[reportCapacity];
        std::size_t length = formatReport(line, "tabulose", row.name, row.context, row.result);
        EXPECT_EQ(std::string(line, length), row.expected);
    }
}

// A path of 4096 bytes, each escaped as four, fits whole; a longer name is cut, and
// never what follows it nor the line break.
TEST(Report, KeepsTheReasonAndItsLineBreakWhateverTheName) {
    const std::size_t escapedPath = std::size_t{4} * 4096;
    const std::string tail = ": not converted: it changed while it was read: Input/output error\n";
    for (std::size_t length : {escapedPath, 2 * reportCapacity}) {
        std::string name(length, 'x');
        char line[reportCapacity];
        std::size_t used = formatReport(line, "tabulose-batch", name.c_str(), "not converted",
                                        refusal("it changed while it was read", EIO));
        ASSERT_LT(used, reportCapacity);
        std::string got(line, used);
        EXPECT_EQ(got.substr(got.size() - tail.size()), tail);
        EXPECT_EQ(line[used], '\0');
        if (length == escapedPath) {
            EXPECT_EQ(got, std::string("tabulose-batch: ").append(name).append(tail));
        }
    }
}

// The name a refusal ends in is never cut for a long name before it.
TEST(Report, KeepsTheEndingNameWhateverTheName) {
    std::string name(2 * reportCapacity, 'x');
    char line[reportCapacity];
    std::size_t used = formatReport(
        line, "tabulose", name.c_str(), nullptr,
        endingIn(refusal("not written; an unfinished copy is left as "), ".tabulose-0123"));
    const std::string tail = ": not written; an unfinished copy is left as .tabulose-0123\n";
    std::string got(line, used);
    ASSERT_GT(got.size(), tail.size());
    EXPECT_EQ(got.substr(got.size() - tail.size()), tail);
}

// Made ready before a signal may come, said with what is known only then.
TEST(Report, PreparedSaysItsLineWithTheTailKnownLast) {
    PreparedReport prepared;
    prepareReport(prepared, Reporter{}, "out.txt", nullptr,
                  refusal("not written; an unfinished copy is left as "));
    // Never prepared, so saying it must print nothing: the expected output holds two lines, both
    // from the other report.
    PreparedReport unused;
    testing::internal::CaptureStderr();
    reportPrepared(prepared, ".tabulose-0123");
    // A prepared report can be said again, and a null tail leaves just the line break after the
    // fixed part.
    reportPrepared(prepared, nullptr);
    reportPrepared(unused, "nothing");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tabulose: out.txt: not written; an unfinished copy is left as .tabulose-0123\n"
              "tabulose: out.txt: not written; an unfinished copy is left as \n");
}

TEST(Result, IsOkOnlyWithoutEitherReason) {
    EXPECT_TRUE(succeeded.ok());
    EXPECT_FALSE(systemFailure(ENOSPC).ok());
    EXPECT_FALSE(refusal("it changed while it was read").ok());
    // Error 0 becomes EIO, so a failure whose cause is unknown cannot pass for success.
    EXPECT_EQ(systemFailure(0).error, EIO);
}

// Failures are told apart by their codes, never by their words.
TEST(Result, IsTheRefusalOfItsCode) {
    constexpr Refusal isInput{FailureCode::outputIsInput, "the output is the input file"};
    constexpr Refusal changed{FailureCode::changedWhileConverted, "it changed"};
    struct Row {
        Result result;
        bool isInput;
        bool changed;
        bool bySystemAlone;
    };
    const Row rows[] = {
        {refusal(isInput), true, false, false},
        {refusal(isInput, EACCES), true, false, false},
        {endingIn(refusal(changed), ".tabulose-0123"), false, true, false},
        // The same words without the code are another failure.
        {refusal("the output is the input file"), false, false, false},
        {systemFailure(EACCES), false, false, true},
        {succeeded, false, false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.result.is(isInput), row.isInput);
        EXPECT_EQ(row.result.is(changed), row.changed);
        EXPECT_EQ(row.result.bySystemAlone(), row.bySystemAlone);
    }
}

} // namespace
