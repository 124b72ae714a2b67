// The conversion alone, kernel by kernel: reads a file in blocks as the program does
// and times only the conversion of each block, into an output that writes to
// /dev/null. Prints one line per kernel that this processor runs for that run length:
//   conversion_speed FILE SPACES_PER_TAB [ROUNDS]
//   -> name chosen|- GB/s (the best of ROUNDS passes over the file)
#include "base/processor.hpp"
#include "convert/convert.hpp"
#include "convert/kernels.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: conversion_speed FILE SPACES_PER_TAB [ROUNDS]\n");
        return 2;
    }
    auto spacesPerTab = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    int rounds = argc == 4 ? std::atoi(argv[3]) : 5;
    auto input = std::make_unique<InputStream>();
    auto output = std::make_unique<OutputStream>();
    output->fd = ::open("/dev/null", O_WRONLY);
    auto converted = std::make_unique<OutputBuffer>();
    setSink(*converted, outputSink(*output));
    const KernelEntry& chosen = chooseKernel(processorFeatures(), spacesPerTab);
    std::uint32_t perTab = spacesPerTab == 0 ? 1 : spacesPerTab;
    for (const KernelEntry* kernel : builtKernels()) {
        if (!processorFeatures().hasAll(kernel->needs) || perTab < kernel->fewestSpaces ||
            perTab > kernel->mostSpaces)
            continue;
        double best = 0;
        for (int round = 0; round < rounds; ++round) {
            input->fd = ::open(argv[1], O_RDONLY);
            if (input->fd < 0) {
                std::perror(argv[1]);
                return 1;
            }
            ConversionCounters counters;
            std::chrono::duration<double> spent{};
            std::uint64_t bytes = 0;
            for (std::size_t got; (got = readBlock(*input)) > 0; bytes += got) {
                auto start = std::chrono::steady_clock::now();
                convertBlockWith(kernel->convert, input->buffer, got, spacesPerTab, counters,
                                 *converted);
                spent += std::chrono::steady_clock::now() - start;
            }
            finishConversion(counters, *converted);
            flushOutput(*converted);
            ::close(input->fd);
            best = std::max(best, static_cast<double>(bytes) / spent.count() / 1e9);
        }
        std::printf("%s\t%s\t%.2f\n", kernel->name, kernel == &chosen ? "chosen" : "-", best);
    }
    return 0;
}
