// What a user and a script see of the program's messages: names printed without
// their control bytes, every failure's reason on standard error after the fixed lines,
// and a standard output that fails is no success.
#include "support/expected_texts.hpp"
#include "support/reference_conversion.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace {

const std::string program = TABULOSE_PATH;
const std::string input = codeLikeText(400000);
const std::string converted = referenceConvert(input, 4).output;

TEST(Names, ArePrintedWithTheirControlBytesEscaped) {
    struct Case {
        const char* locale;
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"C.UTF-8", "evil\x1b]0;owned\x07.txt", "evil\\033]0;owned\\007.txt"},
        {"C.UTF-8", "tab\there\x7f", "tab\\011here\\177"},
        {"C.UTF-8",
         "csi\xc2\x9b"
         "2J",
         "csi\\302\\2332J"},
        {"C.UTF-8", "caf\xc3\xa9 \xe2\x95\x94", "caf\xc3\xa9 \xe2\x95\x94"},
        {"C",
         "csi\x9b"
         "2J",
         "csi\\2332J"},
        {"C", "caf\xe9", "caf\xe9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        TemporaryFolder folder;
        ::setenv("LC_ALL", c.locale, 1);
        ProgramResult result =
            runProgram(program, {"-S", "-I", c.name, "-O", "out.txt"}, folder.path);
        ::unsetenv("LC_ALL");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, errorExit(" Failed to open input file " + c.shown + ".\n"));
    }
}

// A script that sends standard output away still learns why a run failed; on one
// stream the reason follows the fixed line, which stays as it was.
TEST(Failures, SayWhyOnStandardErrorAfterTheFixedLines) {
    struct Case {
        std::string arguments;
        std::string firstLine;
        std::string why;
    };
    const std::string longName(256, 'n');
    const Case cases[] = {
        {"-S", "You Did not enter a input file name\n\n", "tabulose: no input file name (-I)\n"},
        {"-S -I in.txt", "You Did not enter a output file name\n\n",
         "tabulose: no output file name (-O)\n"},
        {"-S -I " + longName + " -O out.txt", " The name after -I is longer than 255 characters.\n",
         "tabulose: the name after -I is longer than 255 characters\n"},
        {"-S -I in.txt -O " + longName, " The name after -O is longer than 255 characters.\n",
         "tabulose: the name after -O is longer than 255 characters\n"},
        {"-S -I in.txt -O in.txt", " Output file in.txt is the input file.\n",
         "tabulose: in.txt: the output is the input file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.substr(0, 40));
        TemporaryFolder folder;
        writeFile(folder / "in.txt", "x    y\n");
        std::string run = "'" + program + "' " + c.arguments;
        std::string twice = run + " >/dev/null 2>err; ";
        twice += run;
        twice += " >both 2>&1";
        runProgram("/bin/sh", {"-c", twice}, folder.path);
        EXPECT_EQ(readFile(folder / "err"), c.why);
        std::string out = errorExit(c.firstLine);
        std::size_t after = header().size() + c.firstLine.size();
        EXPECT_EQ(readFile(folder / "both"), out.substr(0, after) + c.why + out.substr(after));
        EXPECT_EQ(readFile(folder / "in.txt"), "x    y\n");
    }
}

// A pipe whose reader has gone, as a script's pipeline has one once its reader ended:
// a FIFO opened for reading and writing, then for writing on 4, then no longer read.
const std::string closedPipeOn4 = "mkfifo pipe && exec 3<>pipe 4>pipe 3<&- && ";

// As scripts run it: standard output to a full device, or into a pipe that closed.
TEST(StandardOutput, AFailureIsReportedAndEndsWithStatusOne) {
    struct Case {
        const char* name;
        std::string before, after; // around the run, in the shell
        std::string err;
    };
    const Case cases[] = {
        {"a full device", "{", ">/dev/full; echo $? >status; }", "No space left on device"},
        {"a closed pipe, SIGPIPE ignored", closedPipeOn4 + "{", ">&4; echo $? >status; }",
         "Broken pipe"},
        {"closed", "{", ">&-; echo $? >status; }", "Bad file descriptor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        writeFile(folder / "in.txt", input);
        std::string script = "trap '' PIPE; " + c.before + " '" + program +
                             "' -K -S -I in.txt -O out.txt 2>err " + c.after;
        runProgram("/bin/sh", {"-c", script}, folder.path);
        EXPECT_EQ(readFile(folder / "status"), "1\n");
        EXPECT_EQ(readFile(folder / "err"), "tabulose: write error: " + c.err + "\n");
        EXPECT_TRUE(readFile(folder / "out.txt") == converted) << "the copy is complete";
        EXPECT_FALSE(fileExists(folder / "in.txt")) << "and -K did its work";
    }
}

TEST(StandardOutput, AClosedPipeStillEndsTheRunBySigpipe) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", input);
    std::string script =
        closedPipeOn4 + "{ '" + program + "' -S -I in.txt -O out.txt >&4; echo $? >status; }";
    runProgram("/bin/sh", {"-c", script}, folder.path);
    EXPECT_EQ(readFile(folder / "status"), std::to_string(128 + SIGPIPE) + "\n");
}

} // namespace
