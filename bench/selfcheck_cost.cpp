// The cost of the start-up self-check, warm: checks a stamped program file many times
// in one process and prints the time per check. With a second name, it also writes
// there a copy of the program whose stamp is cleared, which runs without the check,
// so that the benchmark can time the check cold, in whole runs, against it.
//   selfcheck_cost PROGRAM [UNCHECKED_COPY]
#include "driver/selfcheck.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

extern "C" volatile unsigned char tabuloseStampField[32];

namespace {

bool writeUncheckedCopy(const char* program, const char* copy) {
    std::ifstream in(program, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::string marker(16, '\0');
    for (std::size_t i = 0; i < marker.size(); ++i)
        marker[i] = static_cast<char>(tabuloseStampField[i]);
    std::size_t at = bytes.find(marker);
    if (at == std::string::npos || bytes.find(marker, at + 1) != std::string::npos) return false;
    bytes.replace(at + 16, 16, std::string(16, '\0')); // no digest, state unstamped
    std::ofstream(copy, std::ios::binary) << bytes;
    return ::chmod(copy, 0755) == 0 && checkStampedFile(copy) == FileCheck::unstamped;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: selfcheck_cost PROGRAM [UNCHECKED_COPY]\n");
        return 2;
    }
    if (checkStampedFile(argv[1]) != FileCheck::intact) {
        std::fprintf(stderr, "%s is not a stamped, intact program\n", argv[1]);
        return 1;
    }
    if (argc == 3 && !writeUncheckedCopy(argv[1], argv[2])) {
        std::fprintf(stderr, "cannot make an unchecked copy of %s\n", argv[1]);
        return 1;
    }
    constexpr int rounds = 2000;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        checkStampedFile(argv[1]);
    std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    struct stat about {};
    stat(argv[1], &about);
    std::printf("%.0f KiB %.1f\n", static_cast<double>(about.st_size) / 1024.0,
                spent.count() / rounds);
    return 0;
}
