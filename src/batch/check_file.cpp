// A file searched for its first change, for --check: once one is found only a NUL byte
// could still keep it as it is, so the rest is only looked through for one, and not even
// that when forced.
#include "batch/convert_file.hpp"

#include "convert/changes.hpp"

#include <cstring>

FileResult searchForChange(InputStream& input, const FileRule& rule, bool force,
                           const std::atomic<bool>& stop) {
    ChangeSearch search;
    bool changes = false;
    const auto size = static_cast<std::uint64_t>(input.opened.size);
    for (;;) {
        if (stop.load(std::memory_order_relaxed)) return interrupted();
        std::size_t got = readBlock(input);
        if (got == 0) break;
        input.position += got;
        if (!force && std::memchr(input.buffer, 0, got) != nullptr)
            return skippedBecause(SkipReason::binary);
        if (changes) continue;
        std::uint64_t at =
            rule.leading ? findFirstLeadingChange(input.buffer, got, rule.spacesPerTab, search)
                         : findFirstChange(input.buffer, got, rule.spacesPerTab, search);
        changes = at != noChange;
        if (changes && force) break;
        // Read whole as it was opened: no read more only to be told so.
        if (isRegularFile(input.opened) && input.position >= size) break;
    }
    if (!input.reading) return failedWith(nullptr, input.reading);
    FileResult result;
    if (changes) result.outcome = Outcome::converted;
    return result;
}
