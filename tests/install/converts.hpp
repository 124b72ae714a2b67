// Whether a built or installed program converts a small file in a folder of its own.
#pragma once

#include "support/files.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <string>

inline void expectItConverts(const std::string& program) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", "a        b\n");
    ProgramResult result =
        runProgram(program, {"-S", "-I", "in.txt", "-O", "out.txt"}, folder.path);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(folder / "out.txt"), "a\t\tb\n");
}
