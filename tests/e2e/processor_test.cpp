// The built program on processors that lack some of what this machine may have, under
// qemu's user-mode emulation: each must convert exactly as the byte-at-a-time loop
// does. A kernel or digest chosen without every instruction set its unit was compiled
// for would stop it with an illegal instruction, or, for LZCNT, which runs as BSR where
// it is missing, count wrong. Skipped where qemu-x86_64 is not installed, and in the
// sanitizer build.
#include "support/reference_conversion.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string program = TABULOSE_PATH;
const std::string qemu = QEMU_X86_64;

// qemu's names for processors, and features taken from them.
const char* const processors[] = {
    "Haswell",             // AVX2 with BMI1, BMI2, LZCNT and POPCNT: the AVX2 masks
    "Haswell,-bmi2",       // AVX2 run by run
    "Haswell,-bmi1,-bmi2", // both: qemu 7.2 asks BMI1 for BZHI, which the C library uses with BMI2
    "Haswell,-abm",        // without LZCNT
    "Haswell,-popcnt",     //
    "Haswell,-avx2",       // SSE2
    "Haswell,-pclmulqdq",  // the self-check's digest by tables
    "Nehalem",             // SSE4.2, no AVX
    "qemu64",              // the baseline
};

// Runs of every length, some across the kernels' pieces and one longer than a block.
std::string everyRunLength() {
    std::string text = codeLikeText(150000);
    for (std::size_t length = 1; length < 200; ++length)
        text += std::string(length, ' ') + "|";
    text += std::string(70000, ' ') + "x" + codeLikeText(100000);
    text += std::string(600001, ' ') + "\n" + codeLikeText(70000) + "   ";
    return text;
}

TEST(Processors, EachConvertsWithWhatItHas) {
    if (qemu.empty()) GTEST_SKIP() << "qemu-x86_64 is not installed: no processor to emulate";
    if (SANITIZED) GTEST_SKIP() << "the sanitizers' shadow memory does not fit qemu's user mode";
    TemporaryFolder folder;
    const std::string input = everyRunLength();
    writeFile(folder / "in.txt", input);
    for (const char* processor : processors) {
        for (std::uint32_t spacesPerTab : {1u, 3u, 4u, 8u, 9u}) {
            SCOPED_TRACE(std::string(processor) + ", -D " + std::to_string(spacesPerTab));
            ProgramResult result =
                runProgram(qemu,
                           {"-cpu", processor, program, "-S", "-D", std::to_string(spacesPerTab),
                            "-I", "in.txt", "-O", "out.txt"},
                           folder.path);
            ASSERT_EQ(result.signal, 0) << result.err;
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_TRUE(readFile(folder / "out.txt") ==
                        referenceConvert(input, spacesPerTab).output);
        }
    }
}

} // namespace
