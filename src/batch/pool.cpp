// The walk's side of the pool. Its thread fills slots and publishes them run by run
// without the lock, and reports them in order; the jobs take a few files at a time.
// A slot's contents belong to the walk until its run's count includes it, to one
// job until it is done, and to the walk's thread again until it is reported.
#include "batch/pool_runs.hpp"

#include "base/processor.hpp"
#include "batch/system.hpp"
#include "convert/kernels.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// The walk's folders, one a level (twice while the progress line's count walks the
// tree too), with a few to spare: a deep tree's walk is not ours to size.
constexpr std::size_t walkDescriptors = 64;
// A job's: the file it reads, the new file, and a copy of that one, closed to ask the
// file system for its errors before the swap.
constexpr std::size_t descriptorsPerJob = 3;

// Reports the slots at the head that are done, in order; how many.
std::uint64_t reportHeads(Pool& pool) {
    std::uint64_t count = 0;
    while (pool.reported < pool.filled) {
        Slot& slot = slotAt(pool, pool.reported);
        if (!slot.done.load(std::memory_order_acquire)) break;
        if (slot.result.outcome != Outcome::interrupted)
            pool.listener.reportSlot(pool.listener.context, slot);
        giveBackNames(pool.names, slot.namesEnd);
        ++pool.reported;
        ++count;
    }
    return count;
}

// Wakes one job that waits for work, or all, if one does and there is work for it:
// at least `least` files that no job has taken, and that no job was woken for before.
void wakeJobs(Pool& pool, std::uint64_t least, bool all) {
    std::uint64_t taken = pool.takenFiles.load(std::memory_order_relaxed);
    std::uint64_t from = taken > pool.wokenFor ? taken : pool.wokenFor;
    if (pool.publishedFiles < from + least || pool.idleJobs.load() == 0) return;
    pool.wokenFor = pool.publishedFiles;
    std::lock_guard<std::mutex> guard(pool.lock);
    if (all)
        pool.workReady.notify_all();
    else
        pool.workReady.notify_one();
}

// Waits a while for the slot at index to be done, with a tick for the progress line.
void waitForSlot(Pool& pool, std::uint64_t index) {
    // What is there to take is taken before the walk's thread sleeps.
    pool.wokenFor = 0;
    wakeJobs(pool, 1, true);
    Slot& slot = slotAt(pool, index);
    {
        std::unique_lock<std::mutex> guard(pool.lock);
        pool.awaited.store(index);
        pool.slotDone.wait_for(guard, std::chrono::milliseconds(tickMilliseconds), [&] {
            return slot.done.load() || pool.stop.load(std::memory_order_relaxed);
        });
        pool.awaited.store(UINT64_MAX);
    }
    pool.listener.tick(pool.listener.context);
}

// With the ring full: a quarter of it done, in order, makes room for a quarter more;
// should that slot be done before the head, the head is what is awaited.
void waitForRoom(Pool& pool) {
    std::uint64_t index = pool.reported + (pool.slots.size() + 3) / 4 - 1;
    if (index >= pool.filled || slotAt(pool, index).done.load()) index = pool.reported;
    waitForSlot(pool, index);
}

// The walk adds no more to the current run.
void closeRun(Pool& pool) {
    if (pool.current == noRun) return;
    FolderRun& run = runAt(pool, pool.current);
    pool.current = noRun;
    std::lock_guard<std::mutex> guard(pool.lock);
    run.open = false;
}

// Entries of runs that every job has left and whose slots are all reported, their
// folders given back: here, on the walk's thread, since a job's descriptors may be
// in a table of its own.
void freeRuns(Pool& pool) {
    std::uint64_t from = pool.claimFrom.load(std::memory_order_acquire);
    if (pool.runsFilled.load(std::memory_order_relaxed) - pool.runsFreed == pool.runs.size()) {
        // Every entry in use: the jobs may not have looked since they took the last files.
        std::lock_guard<std::mutex> guard(pool.lock);
        from = passTakenRuns(pool, pool.runsFilled.load(std::memory_order_relaxed));
    }
    while (pool.runsFreed < from) {
        FolderRun& run = runAt(pool, pool.runsFreed);
        if (run.first + run.count.load(std::memory_order_relaxed) > pool.reported) break;
        releaseFolder(run.folderFd);
        run.folderFd = -1;
        ++pool.runsFreed;
    }
}

// A run for the found file: the current one when the walk found it in the same
// opening of the same folder, else a new one with the folder held for it.
bool joinRun(Pool& pool, const Found& found) {
    if (pool.current != noRun && runAt(pool, pool.current).serial == found.folderSerial)
        return true;
    closeRun(pool);
    for (freeRuns(pool);
         pool.runsFilled.load(std::memory_order_relaxed) - pool.runsFreed == pool.runs.size();
         freeRuns(pool)) {
        if (pool.stop.load(std::memory_order_relaxed)) return false;
        if (reportHeads(pool) == 0) waitForRoom(pool);
    }
    int fd = holdFolder(found.folderFd);
    if (fd < 0 && found.folderFd >= 0) return false;
    std::uint64_t index = pool.runsFilled.load(std::memory_order_relaxed);
    FolderRun& run = runAt(pool, index);
    run.folderFd = fd;
    run.serial = found.folderSerial;
    run.first = pool.filled;
    run.count.store(0, std::memory_order_relaxed);
    run.claimed = 0;
    run.busy = 0;
    run.open = true;
    pool.current = index;
    pool.runsFilled.store(index + 1);
    return true;
}

} // namespace

void preparePool(Pool& pool, const BatchSettings& settings, unsigned jobCount) {
    pool.settings = &settings;
    // Enough slots that a slow file at the head keeps no job idle for long, and that
    // folders of a thousand files are in the ring about one for each job: each change
    // of names takes its folder's lock, and jobs sharing one folder mostly wait for it.
    std::size_t slots = jobCount * std::size_t{1024};
    if (slots < 256) slots = 256;
    if (slots > 16384) slots = 16384;
    pool.slots = std::vector<Slot>(slots);
    // Descriptors within what the system allows, for as many jobs as fit: beside the
    // walk's folders, each job's files, a folder held for each run, and the replaced
    // files that wait to be closed.
    std::size_t wanted = walkDescriptors + descriptorsPerJob * std::size_t{jobCount} + (slots + 2) +
                         releaseCapacity + releaseBatch * std::size_t{jobCount};
    std::size_t allowed = allowOpenFiles(wanted);
    std::size_t walk = allowed / 2 < walkDescriptors ? allowed / 2 : walkDescriptors;
    std::size_t left = allowed > walk ? allowed - walk : 0;
    // A job and two runs, one for it and one for the walk to fill, at the least.
    std::size_t fit = left > 2 + descriptorsPerJob ? (left - 2) / descriptorsPerJob : 1;
    if (fit < jobCount) jobCount = static_cast<unsigned>(fit);
    left = left > descriptorsPerJob * jobCount ? left - descriptorsPerJob * jobCount : 0;
    std::size_t runs = left / 2 < slots + 2 ? left / 2 : slots + 2;
    pool.runs = std::vector<FolderRun>(runs > 2 ? runs : 2);
    left = left > pool.runs.size() ? left - pool.runs.size() : 0;
    std::size_t batch = left / (2 * std::size_t{jobCount}) < releaseBatch
                            ? left / (2 * std::size_t{jobCount})
                            : releaseBatch;
    left -= batch * jobCount;
    std::size_t waiting = left < releaseCapacity ? left : releaseCapacity;
    // In memory, opens and closes are quick, and many jobs sharing one table of
    // descriptors spend a third of their time waiting for its lock: each job has its
    // own there. On a disk the closes are slow and come in bursts, and one queue of
    // them for every job keeps the jobs moving better than a queue for each.
    pool.ownDescriptors = jobCount > 1 && pathsInMemory(settings.paths) && jobsMayOwnDescriptors();
    // Each job's own threads for its closes, about as many in all as one releaser has.
    pool.releaseThreads = jobCount < 4 ? 4 : (jobCount < 16 ? 16 / jobCount : 1);
    pool.releaser.capacity = pool.ownDescriptors ? 0 : waiting;
    pool.releaser.roomHeld = &pool.releaseRoomHeld;
    // A path as shown and the name it is opened by, of the longest, and room for
    // deep trees' paths, about 256 bytes, for each slot.
    sizeNames(pool.names, shownPathCapacity + leafCapacity, 256 * pool.slots.size());
    Kernel kernel = chooseKernel(processorFeatures(), settings.spacesPerTab).convert;
    for (unsigned job = 0; job < jobCount; ++job) {
        // Not cleared: its buffers take memory only as far as files fill them.
        pool.jobs.push_back(std::unique_ptr<FileJob>(new FileJob));
        FileJob& added = *pool.jobs.back();
        added.bytesDone = &pool.bytesDone;
        added.releaser.capacity = pool.ownDescriptors ? waiting / jobCount : 0;
        added.releaser.roomHeld = &pool.releaseRoomHeld;
        added.releases.releaser = pool.ownDescriptors ? &added.releaser : &pool.releaser;
        added.releases.most = batch;
        added.kernel = kernel;
    }
}

void startPool(Pool& pool, const PoolListener& listener) {
    pool.listener = listener;
    auto jobCount = static_cast<unsigned>(pool.jobs.size());
    // Closes wait mostly for the disk, and a disk takes many at once: a few threads for
    // each job, but no more than 16, past which they only crowd the jobs out of the
    // table of descriptors, which every open and close takes in turn.
    if (!pool.ownDescriptors) startReleaser(pool.releaser, jobCount < 4 ? 4 * jobCount : 16);
    for (const std::unique_ptr<FileJob>& job : pool.jobs)
        pool.threads.emplace_back(runJob, std::ref(pool), std::ref(*job));
}

void addFound(Pool& pool, const Found& found) {
    std::size_t pathLength = std::strlen(found.path);
    std::size_t leafLength = found.leaf != nullptr ? std::strlen(found.leaf) : 0;
    if (pathLength >= shownPathCapacity) pathLength = shownPathCapacity - 1;
    if (leafLength >= leafCapacity) leafLength = leafCapacity - 1;
    char* names = nullptr;
    std::uint64_t namesEnd = 0;
    while (pool.filled - pool.reported == pool.slots.size() ||
           (names = takeNames(pool.names, pathLength + leafLength + 2, namesEnd)) == nullptr) {
        if (pool.stop.load(std::memory_order_relaxed)) return;
        if (reportHeads(pool) == 0) waitForRoom(pool);
    }
    Slot& slot = slotAt(pool, pool.filled);
    std::memcpy(names, found.path, pathLength);
    names[pathLength] = '\0';
    if (leafLength > 0) std::memcpy(names + pathLength + 1, found.leaf, leafLength);
    names[pathLength + 1 + leafLength] = '\0';
    slot.path = names;
    slot.leaf = names + pathLength + 1;
    slot.namesEnd = namesEnd;
    slot.kind = found.kind;
    slot.result = found.result;
    bool done = found.kind != FoundKind::file;
    if (!done && !joinRun(pool, found)) {
        if (pool.stop.load(std::memory_order_relaxed)) return;
        // No descriptor left for its folder (the system's limit): the file fails, not the run.
        slot.result = failedWith(nullptr, systemFailure(errno));
        done = true;
    }
    if (done) {
        // Runs hold consecutive slots: this one ends the current run.
        closeRun(pool);
        pool.filesDone.fetch_add(1, std::memory_order_relaxed);
        slot.done.store(true, std::memory_order_relaxed);
        ++pool.filled;
    } else {
        FolderRun& run = runAt(pool, pool.current);
        slot.done.store(false, std::memory_order_relaxed);
        ++pool.filled;
        ++pool.publishedFiles;
        run.count.store(run.count.load(std::memory_order_relaxed) + 1);
        // An idle job is woken for as many files as a job takes, not for each file.
        wakeJobs(pool, takeChunk, false);
    }
    // What is done at the head goes out now, so that lines appear as the run goes.
    reportHeads(pool);
    freeRuns(pool);
}

void finishPool(Pool& pool) {
    closeRun(pool);
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        pool.walkEnded = true;
        pool.workReady.notify_all();
    }
    while (pool.reported < pool.filled && !pool.stop.load(std::memory_order_relaxed)) {
        if (reportHeads(pool) == 0) waitForSlot(pool, pool.reported);
    }
    for (std::thread& thread : pool.threads)
        thread.join();
    pool.threads.clear();
    stopReleaser(pool.releaser);
    // Stopped: the folders of what no job took are given back.
    for (FolderRun& run : pool.runs) {
        releaseFolder(run.folderFd);
        run.folderFd = -1;
    }
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.ended = true;
}

bool stopPool(Pool& pool) {
    std::lock_guard<std::mutex> guard(pool.lock);
    if (pool.ended) return false;
    pool.stop.store(true);
    pool.workReady.notify_all();
    pool.slotDone.notify_all();
    return true;
}
