// Indentation only, and the searches for a first change, on a file held in memory in
// blocks of 512 KiB as the programs read it; each figure the best of ROUNDS passes:
//   leading_speed FILE SPACES_PER_TAB [ROUNDS]
//   -> leading conversion GB/s, and GB/s finding every change (searched afresh after
//      each) with findFirstChange and findFirstLeadingChange, beside memmem finding
//      every N spaces in a row, which finds as many as the whole conversion makes tabs
#include "convert/changes.hpp"
#include "convert/leading.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Both convertAll and findAll cut the input at multiples of this, so a run of spaces can straddle
// two blocks and has to be carried over in their state. The output buffer in main is sized from it
// too.
constexpr std::size_t blockSize = std::size_t{512} * 1024;

// A file that cannot be opened comes back empty, just as an empty file does, and main refuses both
// alike.
std::vector<unsigned char> readWhole(const char* path) {
    std::vector<unsigned char> bytes;
    int fd = ::open(path, O_RDONLY);
    if (fd < 0) return bytes;
    unsigned char chunk[65536];
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    ::close(fd);
    return bytes;
}

struct Timed {
    double gigabytesPerSecond = 0;
    std::uint64_t found = 0; // changes, or tabs written
};

// Runs pass the given number of times and keeps the highest speed, as other work on the machine
// can only slow a pass down. The count comes from the last pass, so pass must start afresh each
// time and return the same number. With zero rounds nothing runs and both fields stay 0.
template <class Pass> Timed best(int rounds, std::size_t size, Pass pass) {
    Timed timed;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        timed.found = pass();
        std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        // A gigabyte is 10^9 bytes here: 500,000,000 bytes in 0.25 s give 2.00.
        timed.gigabytesPerSecond =
            std::max(timed.gigabytesPerSecond, static_cast<double>(size) / spent.count() / 1e9);
    }
    return timed;
}

// The output is overwritten at each step and never read. Spaces still pending after the last block
// are not written out, which leaves the count of tabs as it is.
std::uint64_t convertAll(const std::vector<unsigned char>& input, std::uint32_t spacesPerTab,
                         std::vector<unsigned char>& out) {
    // One state for the whole input, so that indentation cut by a block's end goes on in the next
    // block.
    LeadingState state;
    for (std::size_t at = 0; at < input.size(); at += blockSize) {
        std::size_t count = std::min(blockSize, input.size() - at);
        // A step may stop early when out has no room left, so the rest of the block is offered
        // again from where it stopped.
        for (std::size_t done = 0; done < count;) {
            LeadingStep step = convertLeading(input.data() + at + done, count - done, spacesPerTab,
                                              state, out.data(), out.size());
            done += step.read;
        }
    }
    // Turns the counter of bytes into a count of tabs, the unit that main compares with findAll.
    return state.bytesChanged / 3;
}

using Search = std::uint64_t (*)(const unsigned char*, std::size_t, std::uint32_t, ChangeSearch&);

// Every change, each searched for afresh just after the tab of the one before.
std::uint64_t findAll(Search search, const std::vector<unsigned char>& input,
                      std::uint32_t spacesPerTab) {
    const std::uint64_t perTab = spacesPerTab == 0 ? 1 : spacesPerTab;
    std::uint64_t changes = 0;
    ChangeSearch state;
    for (std::size_t at = 0; at < input.size();) {
        // The end of the block that holds at, even when a search resumes in its middle: at 600000
        // gives 600000 / 524288 + 1 = 2 blocks, so 1048576.
        std::size_t end = std::min(input.size(), (at / blockSize + 1) * blockSize);
        std::uint64_t found = search(input.data() + at, end - at, spacesPerTab, state);
        // The state is kept here, unlike after a change, so that a run begun in this block can be
        // completed in the next.
        if (found == noChange) {
            at = end;
            continue;
        }
        ++changes;
        // found counts from the start of the input, not of the block. With 4 spaces per tab, a
        // change at 100 resumes the search at 104.
        at = static_cast<std::size_t>(found + perTab);
        state = ChangeSearch{};
        // Without this the fresh state would count from 0 and the next position found would be too
        // low.
        state.position = at;
    }
    return changes;
}

std::uint64_t memmemAll(const std::vector<unsigned char>& input, std::uint32_t spacesPerTab) {
    // Zero counts as one, as in findAll; an empty needle would match without moving on, and the
    // loop would not end.
    const std::string needle(spacesPerTab == 0 ? 1 : spacesPerTab, ' ');
    std::uint64_t found = 0;
    const unsigned char* at = input.data();
    const unsigned char* end = input.data() + input.size();
    while (const void* hit =
               ::memmem(at, static_cast<std::size_t>(end - at), needle.data(), needle.size())) {
        ++found;
        // Hits do not overlap: ten spaces with a needle of four make two hits, and two spaces are
        // left over.
        at = static_cast<const unsigned char*>(hit) + needle.size();
    }
    return found;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: leading_speed FILE SPACES_PER_TAB [ROUNDS]\n");
        return 2;
    }
    auto spacesPerTab = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    int rounds = argc == 4 ? std::atoi(argv[3]) : 5;
    std::vector<unsigned char> input = readWhole(argv[1]);
    if (input.empty()) {
        std::fprintf(stderr, "leading_speed: %s: nothing read\n", argv[1]);
        return 1;
    }
    // Twice a block leaves room for spaces pending from earlier blocks besides the block itself.
    // It is allocated once, outside the timed passes.
    std::vector<unsigned char> out(2 * blockSize);
    Timed leading =
        best(rounds, input.size(), [&] { return convertAll(input, spacesPerTab, out); });
    Timed plain = best(rounds, input.size(), [&] { return memmemAll(input, spacesPerTab); });
    Timed whole =
        best(rounds, input.size(), [&] { return findAll(findFirstChange, input, spacesPerTab); });
    Timed indentation = best(rounds, input.size(),
                             [&] { return findAll(findFirstLeadingChange, input, spacesPerTab); });
    // The searches find what the conversions make, or the figures mean nothing.
    if (whole.found != plain.found || indentation.found != leading.found) {
        std::fprintf(stderr, "leading_speed: the searches disagree: %llu and %llu, %llu and %llu\n",
                     static_cast<unsigned long long>(whole.found),
                     static_cast<unsigned long long>(plain.found),
                     static_cast<unsigned long long>(indentation.found),
                     static_cast<unsigned long long>(leading.found));
        return 1;
    }
    // The counts agree by now, so memmem and the first change compare on equal work, as do the two
    // rows for indentation.
    std::printf("leading conversion\t%.2f\t%llu tabs\n", leading.gigabytesPerSecond,
                static_cast<unsigned long long>(leading.found));
    std::printf("memmem\t%.2f\t%llu runs\n", plain.gigabytesPerSecond,
                static_cast<unsigned long long>(plain.found));
    std::printf("first change\t%.2f\t%llu runs\n", whole.gigabytesPerSecond,
                static_cast<unsigned long long>(whole.found));
    std::printf("first leading change\t%.2f\t%llu runs\n", indentation.gigabytesPerSecond,
                static_cast<unsigned long long>(indentation.found));
    return 0;
}
