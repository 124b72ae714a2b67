// The counts of a run and the closing summary made of them.
#pragma once

#include "batch/outcome.hpp"

#include <cstddef>
#include <cstdint>

struct Tally {
    std::uint64_t converted = 0;
    std::uint64_t unchanged = 0;
    std::uint64_t skipped[skipReasonCount] = {};
    std::uint64_t failed = 0;
    std::uint64_t bytesChanged = 0;
};

void countResult(Tally& tally, const FileResult& result);

// "tabulose-batch: 3 converted, 1 unchanged, 2 skipped (1 binary, 1 symbolic link),
// 0 failed, 27 bytes changed" and a line break, into line; its length. A dry run says
// what would be converted and changed.
// A check says what would change, and no bytes, which it does not count.
enum class Summary : unsigned char { conversion, dryRun, check };
std::size_t formatSummary(char* line, std::size_t capacity, const Tally& tally, Summary kind);
inline std::size_t formatSummary(char* line, std::size_t capacity, const Tally& tally,
                                 bool dryRun) {
    return formatSummary(line, capacity, tally, dryRun ? Summary::dryRun : Summary::conversion);
}
