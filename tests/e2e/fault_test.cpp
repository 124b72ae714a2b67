// Faults injected into the real program: every read, write, close and sync error is
// reported with its file and reason, ends with status 1, and -K then keeps the input
// untouched. An input cut short or deleted by someone else while it is read converts
// what it holds.
#include "support/expected_texts.hpp"
#include "support/reference_conversion.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const std::string program = TABULOSE_PATH;

// Several blocks of text with runs, so that a fault can fall in the middle.
std::string sampleInput() {
    std::string text;
    for (int line = 0; text.size() < 400000; ++line)
        text += std::string(line % 13, ' ') + "value = " + std::to_string(line) + ";" +
                std::string(line % 7, ' ') + "// why\n";
    return text;
}

const std::string input = sampleInput();
const ReferenceResult converted = referenceConvert(input, 4);

ProgramResult runWithFault(const TemporaryFolder& folder, const std::string& file,
                           const std::string& fault) {
    ::setenv("LD_PRELOAD", FAULTS_LIBRARY, 1);
    ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    ::setenv("TABULOSE_FAULT_FILE", file.c_str(), 1);
    ::setenv("TABULOSE_FAULT", fault.c_str(), 1);
    ProgramResult result =
        runProgram(program, {"-K", "-S", "-I", "in.txt", "-O", "out.txt"}, folder.path);
    for (const char* name : {"LD_PRELOAD", "TABULOSE_FAULT_FILE", "TABULOSE_FAULT"})
        ::unsetenv(name);
    return result;
}

struct FaultRow {
    const char* name;
    const char* file;
    std::string fault;
};

TEST(Faults, AreReportedAndKeepTheInput) {
    const std::string all = std::to_string(input.size());
    const std::string written = std::to_string(converted.output.size());
    const FaultRow rows[] = {
        {"read fails at the start", "in.txt", "read:0"},
        {"read fails in the middle", "in.txt", "read:" + std::to_string(input.size() / 2)},
        {"read fails at the end", "in.txt", "read:" + all},
        {"write fails at the start", "out.txt", "write:0"},
        {"write fails in the middle", "out.txt",
         "write:" + std::to_string(converted.output.size() / 2)},
        {"write fails at the end", "out.txt",
         "write:" + std::to_string(converted.output.size() - 1)},
        {"closing the input fails", "in.txt", "close:0"},
        {"closing the output fails", "out.txt", "close:0"},
        {"syncing the output fails", "out.txt", "fsync:0"},
    };
    for (const FaultRow& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        writeFile(folder / "in.txt", input);
        ProgramResult result = runWithFault(folder, row.file, row.fault);
        EXPECT_EQ(result.err, std::string("tabulose: ") + row.file + ": Input/output error\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.out.find("Number of byte(s) change"), std::string::npos)
            << "the summary is printed";
        EXPECT_NE(result.out.find(questionLines), std::string::npos);
        EXPECT_EQ(readFile(folder / "in.txt"), input) << "the input is kept, unchanged";
    }
}

TEST(Faults, AnInputCutShortOrDeletedWhileReadConvertsWhatItHeld) {
    const std::size_t cut = 200000;
    {
        TemporaryFolder folder;
        writeFile(folder / "in.txt", input);
        ProgramResult result = runWithFault(folder, "in.txt", "truncate:" + std::to_string(cut));
        EXPECT_EQ(result.status, 0) << result.err;
        ReferenceResult prefix = referenceConvert(input.substr(0, cut), 4);
        EXPECT_EQ(readFile(folder / "out.txt"), prefix.output);
        EXPECT_EQ(result.out, completedRun(prefix.bytesChanged, true));
    }
    {
        TemporaryFolder folder;
        writeFile(folder / "in.txt", input);
        ProgramResult result = runWithFault(folder, "in.txt", "vanish:" + std::to_string(cut));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "") << "an input already gone is not an error for -K";
        EXPECT_EQ(readFile(folder / "out.txt"), converted.output)
            << "the open file is read to its end";
    }
}

} // namespace
