// The jobs' side of the pool: a job takes the lock only to take a few files of one run
// and to give them back, converted.
#include "batch/pool_runs.hpp"

#include "batch/system.hpp"
#include "fatal/fatal.hpp"

#include <cerrno>

namespace {

// What a job took: count slots from first, of one run.
struct Taken {
    FolderRun* run = nullptr;
    std::uint64_t first = 0;
    std::uint64_t count = 0;
};

// Under the lock: up to most of the run's files that no job has taken yet.
void claim(Pool& pool, FolderRun& run, std::uint64_t most, Taken& taken) {
    std::uint64_t left = run.count.load(std::memory_order_acquire) - run.claimed;
    taken = {&run, run.first + run.claimed, left < most ? left : most};
    run.claimed += taken.count;
    ++run.busy;
    pool.takenFiles.fetch_add(taken.count, std::memory_order_relaxed);
}

// Under the lock: files of the first run with files to take that no job is at, else of
// the first with files to take at all.
bool takeFiles(Pool& pool, Taken& taken) {
    const std::uint64_t published = pool.runsFilled.load(std::memory_order_acquire);
    const std::uint64_t from = passTakenRuns(pool, published);
    FolderRun* shared = nullptr;
    for (std::uint64_t index = from; index < published && index < from + runsLookedAt; ++index) {
        FolderRun& run = runAt(pool, index);
        if (run.claimed == run.count.load(std::memory_order_acquire)) continue;
        if (run.busy == 0) {
            claim(pool, run, takeChunk, taken);
            return true;
        }
        if (shared == nullptr) shared = &run;
    }
    if (shared == nullptr) return false;
    claim(pool, *shared, sharedTakeChunk, taken);
    return true;
}

// The run's rule for the file, or what its .editorconfig says.
FileResult convertSlot(Pool& pool, FileJob& job, int folderFd, const Slot& slot) {
    const BatchSettings& settings = *pool.settings;
    FileRule rule{settings.spacesPerTab, settings.leading};
    if (settings.editorConfig) {
        if (!job.editorConfigOpen) {
            Result opened = openEditorConfig(job.editorConfig);
            if (!opened) return failedWith("cannot read .editorconfig files", opened);
            job.editorConfigOpen = true;
        }
        Indentation found;
        Result read = readIndentation(job.editorConfig, slot.path, found);
        if (!read) return failedWith("cannot read its .editorconfig", read);
        if (found.style != IndentStyle::tabs) return skippedBecause(SkipReason::noTabsSaid);
        rule = {found.spacesPerTab, true};
    }
    return convertFoundFile(job, folderFd, slot.leaf, settings, rule, pool.stop);
}

// The run's folder as the job opens files in it: the walk's descriptor, or the job's
// own copy of it in a table of its own; -1 with errno where no copy can be had.
int folderFor(FileJob& job, const FolderRun& run) {
    if (!job.ownsDescriptors || run.folderFd < 0) return run.folderFd;
    if (job.ownFolderSerial != run.serial) {
        releaseFolder(job.ownFolderFd);
        job.ownFolderFd = ownFolder(run.folderFd);
        job.ownFolderSerial = job.ownFolderFd >= 0 ? run.serial : 0;
    }
    return job.ownFolderFd;
}

void convertTaken(Pool& pool, FileJob& job, const Taken& taken) {
    job.folderSerial = taken.run->serial;
    int folderFd = folderFor(job, *taken.run);
    int failure = folderFd < 0 && taken.run->folderFd >= 0 ? errno : 0;
    for (std::uint64_t index = taken.first; index < taken.first + taken.count; ++index) {
        Slot& slot = slotAt(pool, index);
        // No descriptor left for its folder (the system's limit): the file fails, not the run.
        slot.result = failure != 0 ? failedWith(nullptr, systemFailure(failure))
                                   : convertSlot(pool, job, folderFd, slot);
        pool.filesDone.fetch_add(1, std::memory_order_relaxed);
    }
}

// Under the lock: the files converted go back to their run, and are done. Done last:
// once done, the slots and their run may be reported and used again.
void giveBack(Pool& pool, const Taken& taken) {
    --taken.run->busy;
    for (std::uint64_t index = taken.first; index < taken.first + taken.count; ++index)
        slotAt(pool, index).done.store(true, std::memory_order_release);
    std::uint64_t awaited = pool.awaited.load(std::memory_order_relaxed);
    if (awaited >= taken.first && awaited < taken.first + taken.count) pool.slotDone.notify_one();
}

} // namespace

std::uint64_t passTakenRuns(Pool& pool, std::uint64_t published) {
    std::uint64_t from = pool.claimFrom.load(std::memory_order_relaxed);
    while (from < published) {
        FolderRun& run = runAt(pool, from);
        if (run.open || run.claimed < run.count.load(std::memory_order_acquire)) break;
        ++from;
    }
    pool.claimFrom.store(from, std::memory_order_release);
    return from;
}

void runJob(Pool& pool, FileJob& job) {
    // Held for the whole run: the watcher takes its fatal ends and waits for it to end
    // its file, and its changes of names then cost nothing more.
    holdFatalEnds();
    // Beside the replaced files that wait, its folder, its files and a few to spare.
    // Refused, the job keeps the process's table, which its releaser then shares too.
    job.ownsDescriptors =
        pool.ownDescriptors && ownDescriptors(job.releaser.capacity + job.releases.most + 16);
    if (pool.ownDescriptors) startReleaser(job.releaser, pool.releaseThreads);
    Taken converted;
    std::unique_lock<std::mutex> guard(pool.lock);
    for (;;) {
        if (converted.run != nullptr) giveBack(pool, converted);
        Taken taken;
        bool found = false;
        while (!pool.stop.load(std::memory_order_relaxed) && !(found = takeFiles(pool, taken)) &&
               !pool.walkEnded) {
            // Counted idle before looking once more, so that the walk, which publishes
            // first and looks for idle jobs then, cannot miss this one.
            pool.idleJobs.fetch_add(1);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            bool waits = !(found = takeFiles(pool, taken)) && job.releases.count == 0;
            if (waits) pool.workReady.wait(guard);
            pool.idleJobs.fetch_sub(1);
            if (found) break;
            if (!waits) {
                // Its replaced files go to be closed before it waits: they hold room.
                guard.unlock();
                releasePending(job.releases);
                guard.lock();
            }
        }
        guard.unlock();
        if (!found) break;
        convertTaken(pool, job, taken);
        converted = taken;
        guard.lock();
    }
    releasePending(job.releases);
    stopReleaser(job.releaser);
    releaseFolder(job.ownFolderFd);
    job.ownFolderFd = -1;
    job.ownFolderSerial = 0;
}
