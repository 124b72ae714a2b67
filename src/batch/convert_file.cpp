// Converting one file in place. Until the first tab the converted bytes are the file's
// own, so the sink lets them pass unwritten, and a file without a run of spaces is never
// opened for writing. At the first tab the sink opens the new file aside, copies the
// bytes that passed straight from the file, and writes from there on.
#include "batch/convert_file.hpp"

#include "base/scope_guard.hpp"
#include "batch/found_file.hpp"
#include "convert/kernels.hpp"
#include "convert/leading.hpp"
#include "convert/read_size.hpp"

#include <cstring>
#include <optional>

namespace {

// One file on its way through the steps; the context of the job's sink.
struct FileConversion {
    FileJob& job;
    const BatchSettings& settings;
    const FileRule& rule;
    const std::atomic<bool>& stop;
    ConversionCounters counters;
    LeadingState leading;
    std::uint64_t passed = 0; // let pass before the new file was opened: the file's own
    bool opened = false;      // the new file aside is open, not yet in place
    Result failure;           // why the sink took no more
};

FileResult notConverted(Result why) {
    return failedWith("not converted", why);
}

void countDone(FileJob& job, std::uint64_t bytes) {
    if (job.bytesDone != nullptr && bytes > 0)
        job.bytesDone->fetch_add(bytes, std::memory_order_relaxed);
}

// Opens the new file aside and puts into it the bytes that passed.
Result startNewFile(FileConversion& file) {
    InputStream& input = file.job.input;
    // Asked only now, for the files that change, and once for the files of a folder:
    // whether the folder lets us replace them, and what a new file in it gets.
    FileJob& job = file.job;
    if (job.folderSerial != 0 && job.learnedSerial == job.folderSerial) {
        input.name.folder = job.learnedFolder;
        input.name.traits = job.learnedTraits;
    } else if (!input.name.folder.known) {
        learnFolder(input.name);
        job.learnedSerial = job.folderSerial;
        job.learnedFolder = input.name.folder;
        job.learnedTraits = input.name.traits;
    }
    Result opened = openReplacement(file.job.output, input, file.settings.force);
    if (!opened) return opened;
    file.opened = true;
    return copyFromStart(input, file.job.output, file.passed);
}

std::uint64_t changedSoFar(const FileConversion& file) {
    return file.counters.bytesChanged + file.leading.bytesChanged;
}

// The runs held back, written out where the input ends or a hole begins.
void finishRuns(FileConversion& file) {
    if (file.rule.leading)
        finishLeading(file.leading, file.job.converted);
    else
        finishConversion(file.counters, file.job.converted);
}

bool takeConverted(void* context, const unsigned char* bytes, std::size_t count) {
    auto& file = *static_cast<FileConversion*>(context);
    if (!file.opened) {
        if (changedSoFar(file) == 0 || file.settings.dryRun) {
            file.passed += count;
            return true;
        }
        file.failure = startNewFile(file);
        if (!file.failure) return false;
    }
    writeOutput(file.job.output, bytes, count);
    file.failure = file.job.output.writing;
    return file.failure.ok();
}

// The look: only a regular file, of one link unless forced, is read.
std::optional<FileResult> refused(const FileIdentity& file, const BatchSettings& settings) {
    if (!file.known) return failedWith(nullptr, systemFailure(file.error));
    if (!isRegularFile(file)) return skippedBecause(SkipReason::notRegular);
    if (file.links > 1 && !settings.force) return skippedBecause(SkipReason::hardLinks);
    return std::nullopt;
}

// A hole at the reading position: NUL bytes, which end any run of spaces and stay a
// hole in the new file. Then where the next hole is.
Result passHoleAt(FileConversion& file, std::uint64_t size, std::uint64_t& hole) {
    FileJob& job = file.job;
    std::uint64_t dataAt = 0;
    Result passed = passHole(job.input, size, dataAt);
    if (!passed) return passed;
    if (dataAt == job.input.position) {
        // No hole after all (the file changed meanwhile): the rest is read as data.
        hole = size;
        return succeeded;
    }
    finishRuns(file);
    flushOutput(job.converted);
    if (job.converted.stopped) return file.failure;
    std::uint64_t length = dataAt - job.input.position;
    if (file.opened) {
        Result left = leaveHole(job.output, length);
        if (!left) return left;
    } else {
        file.passed += length;
    }
    job.input.position = dataAt;
    countDone(job, length);
    return findHole(job.input, size, hole);
}

// The kernel for the file's spaces per tab: the run's own where they are the run's.
Kernel kernelFor(const FileConversion& file) {
    const std::uint32_t spacesPerTab = file.rule.spacesPerTab;
    if (file.job.kernel != nullptr && spacesPerTab == file.settings.spacesPerTab)
        return file.job.kernel;
    return chooseKernel(processorFeatures(), spacesPerTab).convert;
}

// The next block, which ends before the next hole. `last` once a short read reaches the
// size the file had when opened: its end, without a read only to be told so.
std::size_t readBefore(InputStream& input, std::uint64_t hole, std::uint64_t size, bool& last) {
    std::uint64_t beforeHole = hole - input.position;
    std::size_t asked = readSize();
    if (beforeHole > 0 && beforeHole < asked) asked = static_cast<std::size_t>(beforeHole);
    std::size_t got = readBlock(input, asked);
    last = got < asked && input.position + got >= size;
    return got;
}

// One block read into the job's sink, by the file's rule.
void convertRead(FileConversion& file, Kernel kernel, std::size_t got) {
    FileJob& job = file.job;
    const std::uint32_t spacesPerTab = file.rule.spacesPerTab;
    if (file.rule.leading)
        convertLeadingBlock(job.input.buffer, got, spacesPerTab, file.leading, job.converted);
    else
        convertBlockWith(kernel, job.input.buffer, got, spacesPerTab, file.counters, job.converted);
    job.input.position += got;
    countDone(job, got);
}

// After the last block: what is held goes out, and what changed is counted.
FileResult endConversion(FileConversion& file) {
    FileJob& job = file.job;
    if (!job.input.reading) return failedWith(nullptr, job.input.reading);
    finishRuns(file);
    flushOutput(job.converted);
    if (job.converted.stopped) return notConverted(file.failure);
    FileResult result;
    result.bytesChanged = changedSoFar(file);
    if (result.bytesChanged > 0) result.outcome = Outcome::converted;
    return result;
}

// The conversion: the whole file through the job's buffer and its sink. A NUL byte
// ends it (a binary file, unless forced) before any byte of its block goes out.
FileResult convertAll(FileConversion& file) {
    InputStream& input = file.job.input;
    const bool force = file.settings.force;
    const auto size = static_cast<std::uint64_t>(input.opened.size);
    Kernel kernel = kernelFor(file);
    // Forced, a sparse file's holes are passed, never read; unforced, they read as NULs.
    std::uint64_t hole = UINT64_MAX;
    if (force) {
        Result found = findHole(input, size, hole);
        if (!found) return failedWith(nullptr, found);
    }
    for (bool last = false; !last;) {
        if (file.stop.load(std::memory_order_relaxed)) return interrupted();
        if (input.position == hole && hole < size) {
            Result passed = passHoleAt(file, size, hole);
            if (!passed) return notConverted(passed);
            continue;
        }
        std::size_t got = readBefore(input, hole, size, last);
        if (got == 0) break;
        if (!force && std::memchr(input.buffer, 0, got) != nullptr)
            return skippedBecause(SkipReason::binary);
        convertRead(file, kernel, got);
        if (file.job.converted.stopped) return notConverted(file.failure);
    }
    return endConversion(file);
}

// The replacement: the new file, whole, over the file read, if that is unchanged.
FileResult replaceFile(FileConversion& file, FileResult converted) {
    FileJob& job = file.job;
    OutputStream& output = job.output;
    endOutput(output);
    if (!output.writing) return notConverted(output.writing);
    // Whether it is still what was read is checked at the swap, by its name.
    closeBeforeReplacing(job.input);
    if (file.stop.load(std::memory_order_relaxed)) return interrupted();
    Result placed = placeReplacement(output, file.settings.keepDate);
    if (!placed) return notConverted(placed);
    file.opened = false;
    closeReplacement(output);
    if (!output.writing) return failedWith("converted, but closing it failed", output.writing);
    // Held open over the swap, its blocks are freed by the last close, not meanwhile.
    if (job.input.fd >= 0) {
        releaseLater(job.releases, job.input.fd, static_cast<std::uint64_t>(job.input.opened.size));
        job.input.fd = -1;
    }
    return converted;
}

// The new file is not put in place: nothing of it stays, or the line says what does.
FileResult abandonNewFile(FileConversion& file, const FileResult& result) {
    Abandoned left = abandonOutput(file.job.output);
    // Abandoned: what closing it says matters no more.
    closeReplacement(file.job.output);
    file.opened = false;
    if (left != Abandoned::leftover) return result;
    Result why = result.failure;
    if (result.outcome == Outcome::skipped) why = refusal(skipText(result.skip));
    if (result.outcome == Outcome::interrupted) why = refusal("interrupted");
    return failedWith("not converted, and an unfinished copy is left beside it", why);
}

} // namespace

FileResult convertFoundFile(FileJob& job, int folderFd, const char* leaf,
                            const BatchSettings& settings, const FileRule& rule,
                            const std::atomic<bool>& stop) {
    InputStream& input = job.input;
    Result opened = openFound(input, folderFd, leaf);
    if (opened.error == ELOOP) return skippedBecause(SkipReason::symbolicLink);
    if (!opened) return failedWith(nullptr, opened);
    ScopeGuard closing([&] { closeInput(input); });
    // Every byte of it counts as done once it ends, however it ends.
    const auto size = static_cast<std::uint64_t>(input.opened.size);
    ScopeGuard counting([&] { countDone(job, size > input.position ? size - input.position : 0); });
    if (std::optional<FileResult> skipped = refused(input.opened, settings)) return *skipped;

    if (settings.check) return searchForChange(input, rule, settings.force, stop);
    FileConversion file{job, settings, rule, stop, {}, {}, 0, false, succeeded};
    setSink(job.converted, {takeConverted, &file});
    FileResult result = convertAll(file);
    if (result.outcome == Outcome::converted && !settings.dryRun)
        result = replaceFile(file, result);
    if (file.opened) result = abandonNewFile(file, result);
    return result;
}
