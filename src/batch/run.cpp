// The run of tabulose-batch: the command line, the walk feeding the jobs, a line for
// each file as the walk found it, the progress line, the summary and the exit status.
#include "batch/run.hpp"

#include "batch/filter.hpp"
#include "batch/name_list.hpp"
#include "batch/pool.hpp"
#include "batch/progress_line.hpp"
#include "batch/settings.hpp"
#include "batch/system.hpp"
#include "batch/tally.hpp"
#include "batch/terminal.hpp"
#include "batch/walk.hpp"
#include "console/arguments.hpp"
#include "console/names.hpp"
#include "console/report.hpp"
#include "fatal/fatal.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    BatchSettings settings;
    // The paths that the program's own wildcard expansion made or found matching nothing.
    std::deque<std::string> expandedNames;
    std::vector<const char*> unmatched;
    WalkRules rules;
    Pool pool;
    StatusOutput status;
    Tally tally;
    NameList listed; // --files0-from's names
    bool utf8 = true;
    bool namesLost = false; // --check's standard output failed
    // Standard input is being converted, before any job starts: a stream, with nothing
    // to leave whole, may end at once, even while it waits for input.
    std::atomic<bool> filtering{false};
    Clock::time_point started;
    Clock::time_point lastDrawn;
    // The count of the whole tree, for the progress line's totals.
    std::thread counting;
    std::atomic<bool> countingEnds{false};
    std::atomic<std::uint64_t> filesTotal{0};
    std::atomic<std::uint64_t> bytesTotal{0};
    std::atomic<bool> totalsFinal{false};
};

void onFound(void* context, const Found& found) {
    addFound(static_cast<Run*>(context)->pool, found);
}

// Everything found counts as one file, but only regular files add bytes.
void onCounted(void* context, const Found& found) {
    Run& run = *static_cast<Run*>(context);
    run.filesTotal.fetch_add(1, std::memory_order_relaxed);
    if (found.kind == FoundKind::file)
        run.bytesTotal.fetch_add(foundSize(found), std::memory_order_relaxed);
}

void countTree(Run& run) {
    walkPaths(run.rules, run.settings.paths, onCounted, &run, run.countingEnds);
    // A count that was told to end early has not seen the whole tree, so its totals stay marked as
    // uncertain.
    run.totalsFinal.store(!run.countingEnds.load());
}

void drawProgressNow(Run& run) {
    ProgressFigures figures;
    figures.filesDone = run.pool.filesDone.load(std::memory_order_relaxed);
    figures.bytesDone = run.pool.bytesDone.load(std::memory_order_relaxed);
    // Loaded before the totals: countTree sets it after its walk, so when it is true the loads
    // below see the finished sums.
    figures.totalsFinal = run.totalsFinal.load();
    figures.filesTotal = run.filesTotal.load(std::memory_order_relaxed);
    figures.bytesTotal = run.bytesTotal.load(std::memory_order_relaxed);
    // The count may lag behind what is done, which only makes the total uncertain.
    if (figures.filesTotal < figures.filesDone) figures.filesTotal = figures.filesDone;
    // With 300 bytes done and 200 counted so far, the line says 300 of 300, and the share done
    // never exceeds 1.
    if (figures.bytesTotal < figures.bytesDone) figures.bytesTotal = figures.bytesDone;
    figures.seconds = std::chrono::duration<double>(Clock::now() - run.started).count();
    char line[256];
    std::size_t length = formatProgress(line, sizeof line, figures);
    drawProgress(run.status, line, length);
    run.lastDrawn = Clock::now();
}

void tick(void* context) {
    Run& run = *static_cast<Run*>(context);
    if (!run.status.progress) return;
    // Measured from the end of the last drawing, so however often results arrive, the line is
    // drawn at most once in each interval.
    if (Clock::now() - run.lastDrawn < std::chrono::milliseconds(tickMilliseconds)) return;
    drawProgressNow(run);
}

bool shownLine(const Run& run, const FileResult& result) {
    switch (result.outcome) {
    case Outcome::failed:
        return true;
    case Outcome::skipped:
        // Most files of a project may be left to their .editorconfig: said only when asked.
        if (result.skip == SkipReason::noTabsSaid)
            return run.settings.verbosity == Verbosity::verbose;
        return run.settings.verbosity != Verbosity::quiet;
    case Outcome::converted:
        return run.settings.verbosity == Verbosity::verbose ||
               (run.settings.dryRun && !run.settings.check &&
                run.settings.verbosity != Verbosity::quiet);
    case Outcome::unchanged:
        return run.settings.verbosity == Verbosity::verbose;
    case Outcome::interrupted:
        return false;
    }
    return false;
}

// --check's list: the name as it is, for other programs to read.
void listName(Run& run, const char* path) {
    if (run.namesLost) return;
    std::fputs(path, stdout);
    std::putc(run.settings.nullTerminated ? '\0' : '\n', stdout);
    if (std::ferror(stdout) != 0) run.namesLost = true;
}

void reportResult(Run& run, const char* path, const FileResult& result) {
    countResult(run.tally, result);
    if (run.settings.check && result.outcome == Outcome::converted) listName(run, path);
    if (shownLine(run, result)) {
        char shown[4 * shownPathCapacity + 1];
        showName(path, run.utf8, shown, sizeof shown);
        char line[reportCapacity + 1];
        std::size_t length = 0;
        const char* program = "tabulose-batch";
        if (result.outcome == Outcome::failed) {
            length = formatReport(line, program, shown, result.context, result.failure);
        } else if (result.outcome == Outcome::skipped) {
            length = formatReport(line, program, shown, "skipped", refusal(skipText(result.skip)));
        } else {
            char what[64] = "unchanged";
            if (result.outcome == Outcome::converted && run.settings.check)
                std::snprintf(what, sizeof what, "would be converted");
            else if (result.outcome == Outcome::converted)
                std::snprintf(what, sizeof what, "%s, %llu bytes changed",
                              run.settings.dryRun ? "would be converted" : "converted",
                              static_cast<unsigned long long>(result.bytesChanged));
            length = formatReport(line, program, shown, nullptr, refusal(what));
        }
        writeStatusLine(run.status, line, length);
    }
}

void reportSlot(void* context, const Slot& slot) {
    Run& run = *static_cast<Run*>(context);
    reportResult(run, slot.path, slot.result);
    tick(&run);
}

bool stopRun(void* context) {
    Run& run = *static_cast<Run*>(context);
    if (run.filtering.load()) endByStopSignal();
    return stopPool(run.pool);
}

// --help and --version: a failed standard output is a failure too.
int printed(void (*print)()) {
    print();
    // Standard output may be buffered, so a full disk can show up only at the flush; ferror
    // catches a write that failed before it.
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
    report(Reporter{"tabulose-batch", nullptr}, nullptr, "write error", systemFailure(errno));
    return 1;
}

} // namespace

namespace {

// The paths to walk: the command line's, wildcards expanded where the system leaves
// that to the program, or the list of names. False when the list cannot be read.
bool takePaths(Run& run) {
    BatchSettings& settings = run.settings;
    expandWildcards(settings.paths, run.unmatched, run.expandedNames);
    if (settings.filesFrom == nullptr) return true;
    Result read = readNameList(settings.filesFrom, run.listed);
    if (!read) {
        report(Reporter{"tabulose-batch", nullptr}, settings.filesFrom,
               "cannot read the list of names", read);
        return false;
    }
    settings.paths = run.listed.names;
    return true;
}

unsigned jobsFor(const BatchSettings& settings) {
    unsigned jobs = settings.jobs;
    if (jobs == 0) jobs = processorCount() < maxJobs ? processorCount() : maxJobs;
    // A check only opens, reads and closes: past a few jobs they wait for each other at
    // a shared table of descriptors, or, each with its own, for the walk to hand them
    // files, and the whole is slower.
    if (settings.jobs == 0 && settings.check && jobs > checkJobs) jobs = checkJobs;
    return jobs;
}

// Standard input, the list's empty names, then every file the walk finds, by the pool.
void convertEverything(Run& run) {
    const BatchSettings& settings = run.settings;
    if (settings.standardInput) {
        run.filtering.store(true);
        FileResult filtered = filterStandardInput(settings, run.pool.stop);
        run.filtering.store(false);
        reportResult(run, "-", filtered);
    }
    for (std::uint64_t empty = 0; empty < run.listed.emptyNames; ++empty)
        reportResult(run, settings.filesFrom,
                     failedWith("in the list of names", refusal("an empty name")));
    startPool(run.pool, {reportSlot, tick, &run});
    if (run.status.progress) run.counting = std::thread(countTree, std::ref(run));
    walkPaths(run.rules, settings.paths, onFound, &run, run.pool.stop);
    finishPool(run.pool);
    run.countingEnds.store(true);
    if (run.counting.joinable()) run.counting.join();
}

// The summary, then the status: 1 for a failure, lost lines or, checking, a file that
// would change or names that did not get out.
int endRun(Run& run) {
    const BatchSettings& settings = run.settings;
    if (settings.verbosity != Verbosity::quiet) {
        char line[512];
        std::size_t length = formatSummary(line, sizeof line, run.tally,
                                           settings.check    ? Summary::check
                                           : settings.dryRun ? Summary::dryRun
                                                             : Summary::conversion);
        writeStatusLine(run.status, line, length);
    }
    // Lines were lost: said where it may still get through, and a failure either way.
    if (int lost = standardErrorFailure(); lost != 0) {
        report(Reporter{"tabulose-batch", nullptr}, nullptr, "write error", systemFailure(lost));
        return 1;
    }
    if (settings.check) {
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || run.namesLost) {
            report(Reporter{"tabulose-batch", nullptr}, nullptr, "write error",
                   systemFailure(errno != 0 ? errno : EIO));
            return 1;
        }
        if (run.tally.converted > 0) return 1;
    }
    return run.tally.failed > 0 ? 1 : 0;
}

} // namespace

int runBatch(int argumentCount, char** argumentList) {
    argumentList = programArguments(argumentCount, argumentList);
    // Never destroyed: the watcher of fatal signals may reach it at any time, also while
    // the process ends.
    static Run& run = *new Run;
    switch (readBatchOptions(run.settings, argumentCount, argumentList)) {
    case CommandLine::help:
        return printed(printBatchHelp);
    case CommandLine::version:
        return printed(printBatchVersion);
    case CommandLine::usageError:
        return 2;
    case CommandLine::run:
        break;
    }
    if (!takePaths(run)) return 1;
    const BatchSettings& settings = run.settings;
    run.rules = {settings.recursive, settings.followSymlinks, settings.oneFileSystem,
                 &settings.includes, &settings.excludes,      settings.versionControl,
                 &run.unmatched};
    run.utf8 = namesAreUtf8();
    run.status.progress = settings.verbosity != Verbosity::quiet && standardErrorIsTerminal();
    run.started = Clock::now();

    // Before any thread: the pool makes room for its descriptors while it is the only one.
    preparePool(run.pool, settings, jobsFor(settings));
    watchFatalEnds({giveLineTerminalBackAtOnce, nullptr, nullptr}, stopRun, &run);
    convertEverything(run);
    clearProgress(run.status);
    giveLineTerminalBack();
    if (stopSignal() != 0) endByStopSignal();
    return endRun(run);
}
