// Converting one file in place. Until the first tab the converted bytes equal the
// file's own, so nothing is written: each block's output is dropped, and a file
// without a run of spaces is left as it was, unopened for writing. At the first tab
// the new file is opened aside, given the bytes before that block straight from the
// file, and the block is converted into it again; from there every block goes there.
#include "batch/convert_file.hpp"

#include "base/scope_guard.hpp"
#include "batch/found_file.hpp"
#include "convert/convert.hpp"
#include "convert/kernels.hpp"

#include <cstring>

namespace {

FileResult interrupted() {
    FileResult result;
    result.outcome = Outcome::interrupted;
    return result;
}

void countDone(FileJob& job, std::uint64_t bytes) {
    if (job.bytesDone != nullptr && bytes > 0)
        job.bytesDone->fetch_add(bytes, std::memory_order_relaxed);
}

FileResult notConverted(Result why) {
    return failedWith("not converted", why);
}

// The file is still what was read: no byte written to it, nothing changed about it.
Result unchangedSinceRead(const InputStream& input) {
    FileIdentity now = identify(input.fd);
    const FileIdentity& was = input.opened;
    if (!now.known) return systemFailure(now.error);
    bool same = static_cast<std::uint64_t>(now.size) == input.position &&
                now.modified.seconds == was.modified.seconds &&
                now.modified.nanoseconds == was.modified.nanoseconds;
    // A file of several links changes its status when a job converts one of its other
    // names; its data and time still say whether it was written.
    if (was.links == 1)
        same = same && now.changed.seconds == was.changed.seconds &&
               now.changed.nanoseconds == was.changed.nanoseconds;
    return same ? succeeded : refusal("it changed while it was read");
}

// Opens the new file aside and puts the file's first count bytes into it.
Result startNewFile(FileJob& job, bool splitLinks, std::uint64_t count) {
    // Asked only now, for the files that change: whether the folder lets us replace it.
    if (!job.input.name.folder.known) job.input.name.folder = identify(job.input.name.folderFd);
    Result opened = openReplacement(job.output, job.input, splitLinks);
    if (!opened) return opened;
    return copyFromStart(job.input, job.output, count);
}

} // namespace

FileResult convertFoundFile(FileJob& job, int folderFd, const char* leaf,
                            const BatchSettings& settings, const std::atomic<bool>& stop) {
    InputStream& input = job.input;
    OutputStream& output = job.output;
    Result opened = openFound(input, folderFd, leaf);
    if (opened.error == ELOOP) return skippedBecause(SkipReason::symbolicLink);
    if (!opened) return failedWith(nullptr, opened);
    ScopeGuard closing([&] { closeInput(input); });
    const FileIdentity& file = input.opened;
    if (!isRegularFile(file)) return skippedBecause(SkipReason::notRegular);
    // Every byte of it counts as done once it ends, however it ends.
    const auto size = static_cast<std::uint64_t>(file.size);
    ScopeGuard counting([&] { countDone(job, size > input.position ? size - input.position : 0); });
    if (file.links > 1 && !settings.force) return skippedBecause(SkipReason::hardLinks);

    FileResult result;
    ConversionCounters counters;
    bool writing = false; // the new file is open
    // Until then the output goes nowhere; only whether it changes matters.
    output.fd = discardDescriptor();
    output.writing = succeeded;
    output.used = 0;
    output.written = 0;
    ScopeGuard abandoning([&] {
        if (!writing) return;
        [[maybe_unused]] Abandoned left = abandonOutput(output);
        closeReplacement(output);
    });
    Kernel kernel = job.kernel != nullptr
                        ? job.kernel
                        : chooseKernel(processorFeatures(), settings.spacesPerTab).convert;
    for (bool first = true;; first = false) {
        if (stop.load(std::memory_order_relaxed)) return interrupted();
        std::size_t got = readBlock(input);
        if (got == 0) break;
        if (first && !settings.force && std::memchr(input.buffer, 0, got) != nullptr)
            return skippedBecause(SkipReason::binary);
        ConversionCounters before = counters;
        if (!writing) {
            output.used = 0;
            output.written = 0;
        }
        convertBlockWith(kernel, input.buffer, got, settings.spacesPerTab, counters, output);
        if (!writing && counters.bytesChanged > 0 && !settings.dryRun) {
            // What this block's output lost to the discard is made again.
            bool again = input.position > 0 || output.written > 0;
            std::uint64_t unchanged = input.position - before.pendingSpaces;
            std::size_t held = again ? 0 : output.used;
            output.used = 0;
            Result started = startNewFile(job, settings.force, unchanged);
            output.used = held;
            writing = output.fd >= 0;
            if (!started) return notConverted(started);
            if (again) {
                counters = before;
                convertBlockWith(kernel, input.buffer, got, settings.spacesPerTab, counters,
                                 output);
            }
        }
        input.position += got;
        countDone(job, got);
        if (!output.writing) return notConverted(output.writing);
    }
    if (!input.reading) return failedWith(nullptr, input.reading);
    result.bytesChanged = counters.bytesChanged;
    if (counters.bytesChanged == 0) return result; // unchanged, and never written
    result.outcome = Outcome::converted;
    if (settings.dryRun) return result;

    finishConversion(counters, output);
    endOutput(output);
    if (!output.writing) return notConverted(output.writing);
    Result still = unchangedSinceRead(input);
    if (!still) return notConverted(still);
    closeBeforeReplacing(input);
    if (stop.load(std::memory_order_relaxed)) return interrupted();
    Result placed = placeReplacement(output, settings.keepDate);
    if (!placed) return notConverted(placed);
    writing = false;
    closeReplacement(output);
    // Held open over the swap, its blocks are freed by the last close, not meanwhile.
    if (input.fd >= 0) {
        releaseLater(job.releases, input.fd);
        input.fd = -1;
    }
    return result;
}
