// The cost of the start-up self-check, warm: the digest of a stamped program's parts,
// as the check takes them, many times in one process, by each way this processor
// runs. With a second name, it also writes there a copy of the program whose stamp
// is cleared, which runs without the check, so that the benchmark can time the check
// cold, in whole runs, against it. Prints the parts' size in KiB on the first line,
// then a line for each way: its name and the microseconds per digest, fastest first.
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

double microsecondsPerDigest(const ProgramParts& parts, const FastCrc64* way) {
    constexpr int rounds = 2000;
    std::uint64_t all = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        all ^= digestOfParts(parts, way);
    std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    return all == 1 ? 0 : spent.count() / rounds; // the digests used, so that they are made
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: selfcheck_cost PROGRAM [UNCHECKED_COPY]\n");
        return 2;
    }
    ProgramParts parts;
    if (checkStampedFile(argv[1]) != FileCheck::intact || !mapFile(argv[1], parts.file) ||
        !programFileParts(parts.file, parts)) {
        std::fprintf(stderr, "%s is not a stamped, intact program\n", argv[1]);
        return 1;
    }
    if (argc == 3 && !writeUncheckedCopy(argv[1], argv[2])) {
        std::fprintf(stderr, "cannot make an unchecked copy of %s\n", argv[1]);
        return 1;
    }
    std::size_t size = 0;
    for (std::size_t i = 0; i < parts.partCount; ++i)
        size += parts.parts[i].size;
    std::printf("%.0f\n", static_cast<double>(size) / 1024.0);
    for (const FastCrc64* way : builtFastCrc64s())
        if (processorFeatures().hasAll(way->needs))
            std::printf("%s %.1f\n", way->name, microsecondsPerDigest(parts, way));
    std::printf("tables %.1f\n", microsecondsPerDigest(parts, nullptr));
    return 0;
}
