// Counting what became of each file, and the summary line.
#include "batch/tally.hpp"

#include <cstdio>

// Sorts each file's result into one counter by its outcome, then renders the counters as one line
// of text. A conversion also adds its bytes, a skip goes to its reason's slot, and an interrupted
// file is counted nowhere, so the totals can be lower than the number of files begun. The
// additions are plain ones without a lock, so threads must not count into the same Tally at once.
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

namespace {

// Text appended to the line, cut where it would not fit.
struct LineBuilder {
    char* line;
    // Must be at least 1, since a NUL is written even when no text fits: with 8, at most 7
    // characters are kept.
    std::size_t capacity;
    std::size_t used = 0;
    void put(const char* text) {
        for (; *text != '\0' && used + 1 < capacity; ++text)
            line[used++] = *text;
        line[used] = '\0';
    }
    void put(std::uint64_t number) {
        // The largest 64-bit number has 20 digits, so it fits with its NUL.
        char digits[24];
        std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(number));
        put(digits);
    }
};

} // namespace

std::size_t formatSummary(char* line, std::size_t capacity, const Tally& tally, Summary kind) {
    // A check shares the dry run's wording, "would be converted".
    bool dryRun = kind != Summary::conversion;
    LineBuilder out{line, capacity};
    std::uint64_t skipped = 0;
    for (std::uint64_t count : tally.skipped)
        skipped += count;
    out.put("tabulose-batch: ");
    out.put(tally.converted);
    out.put(dryRun ? " would be converted, " : " converted, ");
    out.put(tally.unchanged);
    out.put(" unchanged, ");
    out.put(skipped);
    out.put(" skipped");
    // Opens the bracket before the first reason with a count, then becomes a comma: counts 1, 0, 2
    // give " (1 ..., 2 ...". The bracket is closed only if the sum is above 0, which is exactly
    // when one was opened.
    const char* separator = " (";
    for (int reason = 0; reason < skipReasonCount; ++reason) {
        std::uint64_t count = tally.skipped[reason];
        if (count == 0) continue;
        out.put(separator);
        out.put(count);
        out.put(" ");
        out.put(skipCountText(static_cast<SkipReason>(reason), count));
        separator = ", ";
    }
    if (skipped > 0) out.put(")");
    out.put(", ");
    out.put(tally.failed);
    if (kind == Summary::check) {
        out.put(" failed\n");
        return out.used;
    }
    out.put(" failed, ");
    out.put(tally.bytesChanged);
    out.put(dryRun ? " bytes would change\n" : " bytes changed\n");
    // Length without the NUL; a line that was cut has lost its line break.
    return out.used;
}
