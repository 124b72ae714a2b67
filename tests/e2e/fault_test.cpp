// Faults injected into the real program: every read, write, close and sync error is
// reported with its file and reason, ends with status 1, and -K then keeps the input
// untouched while the unfinished output never gets a name. An input cut short or
// deleted by someone else while it is read converts what it holds.
#include "support/expected_texts.hpp"
#include "support/reference_conversion.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const std::string program = TABULOSE_PATH;

// Several blocks of text with runs, so that a fault can fall in the middle.
const std::string input = codeLikeText(400000);
const ReferenceResult converted = referenceConvert(input, 4);

ProgramResult runWithFault(const TemporaryFolder& folder, const std::string& file,
                           const std::string& fault) {
    return runWithFaults(FAULTS_LIBRARY, {file, fault}, program,
                         {"-K", "-S", "-I", "in.txt", "-O", "out.txt"}, folder.path);
}

struct FaultRow {
    const char* name;
    const char* file; // as the fault library names it: the copy aside is @aside
    std::string fault;
    const char* reason = "Input/output error";
};

TEST(Faults, AreReportedAndKeepTheInput) {
    const std::string all = std::to_string(input.size());
    const std::string written = std::to_string(converted.output.size());
    const FaultRow rows[] = {
        {"read fails at the start", "in.txt", "read:0"},
        {"read fails in the middle", "in.txt", "read:" + std::to_string(input.size() / 2)},
        {"read fails at the end", "in.txt", "read:" + all},
        {"write fails at the start", "@aside", "write:0"},
        {"write fails in the middle", "@aside",
         "write:" + std::to_string(converted.output.size() / 2)},
        {"write fails at the end", "@aside",
         "write:" + std::to_string(converted.output.size() - 1)},
        {"closing the input fails", "in.txt", "close:0"},
        {"closing the output fails", "@aside", "close:0"},
        {"syncing the output fails", "@aside", "fsync:0"},
        {"the disk fills up in the middle", "@aside",
         "full:" + std::to_string(converted.output.size() / 3), "No space left on device"},
    };
    for (const FaultRow& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        writeFile(folder / "in.txt", input);
        ProgramResult result = runWithFault(folder, row.file, row.fault);
        std::string file = std::string(row.file) == "@aside" ? "out.txt" : row.file;
        EXPECT_EQ(result.err,
                  "tabulose: " + file + ": " + row.reason + "\ntabulose: out.txt: not written\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.out.find("Number of byte(s) change"), std::string::npos)
            << "the summary is printed";
        EXPECT_NE(result.out.find(questionLines), std::string::npos);
        EXPECT_TRUE(readFile(folder / "in.txt") == input) << "the input is kept, unchanged";
        EXPECT_FALSE(fileExists(folder / "out.txt")) << "no partial output is left";
        for (const auto& entry : std::filesystem::directory_iterator(folder.path))
            EXPECT_NE(entry.path().filename().string().rfind(".tabulose-", 0), 0u)
                << "nor a hidden copy";
    }
}

TEST(Faults, AnInputCutShortOrDeletedWhileReadConvertsWhatItHeld) {
    const std::size_t cut = 200000;
    {
        TemporaryFolder folder;
        writeFile(folder / "in.txt", input);
        ageFile(folder / "in.txt");
        ProgramResult result = runWithFault(folder, "in.txt", "truncate:" + std::to_string(cut));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "tabulose: in.txt: not deleted: it changed while it was read\n");
        ReferenceResult prefix = referenceConvert(input.substr(0, cut), 4);
        EXPECT_TRUE(readFile(folder / "out.txt") == prefix.output);
        EXPECT_TRUE(readFile(folder / "in.txt") == input.substr(0, cut)) << "-K keeps it";
        EXPECT_EQ(withTimeTaken(result.out, result.took), completedRun(prefix.bytesChanged, true));
    }
    {
        TemporaryFolder folder;
        writeFile(folder / "in.txt", input);
        ProgramResult result = runWithFault(folder, "in.txt", "vanish:" + std::to_string(cut));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "") << "an input already gone is not an error for -K";
        EXPECT_TRUE(readFile(folder / "out.txt") == converted.output)
            << "the open file is read to its end";
    }
}

} // namespace
