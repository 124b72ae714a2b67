// The cost of the start-up self-check: checks a stamped program file many times
// and prints the time per check.
//   selfcheck_cost PROGRAM
#include "driver/selfcheck.hpp"

#include <chrono>
#include <cstdio>
#include <sys/stat.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: selfcheck_cost PROGRAM\n");
        return 2;
    }
    if (checkStampedFile(argv[1]) != FileCheck::intact) {
        std::fprintf(stderr, "%s is not a stamped, intact program\n", argv[1]);
        return 1;
    }
    constexpr int rounds = 2000;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        checkStampedFile(argv[1]);
    std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    struct stat about {};
    stat(argv[1], &about);
    std::printf("%.0f KiB %.1f\n", about.st_size / 1024.0, spent.count() / rounds);
    return 0;
}
