// Counting what became of each file, and the summary line.
#include "batch/tally.hpp"

#include <cstdio>

void countResult(Tally& tally, const FileResult& result) {
    switch (result.outcome) {
    case Outcome::converted:
        ++tally.converted;
        tally.bytesChanged += result.bytesChanged;
        break;
    case Outcome::unchanged:
        ++tally.unchanged;
        break;
    case Outcome::skipped:
        ++tally.skipped[static_cast<int>(result.skip)];
        break;
    case Outcome::failed:
        ++tally.failed;
        break;
    case Outcome::interrupted:
        break;
    }
}

std::size_t formatSummary(char* line, std::size_t capacity, const Tally& tally, bool dryRun) {
    std::size_t used = 0;
    auto put = [&](const char* format, auto... values) {
        if (used >= capacity) return;
        int length = std::snprintf(line + used, capacity - used, format, values...);
        if (length > 0) used += static_cast<std::size_t>(length);
        if (used >= capacity) used = capacity - 1;
    };
    auto number = [](std::uint64_t value) { return static_cast<unsigned long long>(value); };
    std::uint64_t skipped = 0;
    for (std::uint64_t count : tally.skipped)
        skipped += count;
    put("tabulose-batch: %llu %s, %llu unchanged, %llu skipped", number(tally.converted),
        dryRun ? "would be converted" : "converted", number(tally.unchanged), number(skipped));
    const char* separator = " (";
    for (int reason = 0; reason < skipReasonCount; ++reason) {
        std::uint64_t count = tally.skipped[reason];
        if (count == 0) continue;
        put("%s%llu %s", separator, number(count),
            skipCountText(static_cast<SkipReason>(reason), count));
        separator = ", ";
    }
    if (skipped > 0) put(")");
    put(", %llu failed, %llu bytes %s\n", number(tally.failed), number(tally.bytesChanged),
        dryRun ? "would change" : "changed");
    return used;
}
