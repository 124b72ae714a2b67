// The ring and its jobs. One lock guards the counters and the slots' done flags; a
// slot's contents belong to the walk until it is filled, to one job until it is done,
// and to the reporting thread until it is reported.
#include "batch/pool.hpp"

#include "base/processor.hpp"
#include "batch/system.hpp"
#include "convert/kernels.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr std::size_t maxChunk = 8;

void copyText(char* to, std::size_t capacity, const char* from) {
    std::size_t length = from != nullptr ? std::strlen(from) : 0;
    if (length >= capacity) length = capacity - 1;
    if (length > 0) std::memcpy(to, from, length);
    to[length] = '\0';
}

// The slot's folder, held for it: the one held for the files before it when the walk
// found it in the same opening of that folder, else a new hold. Under the lock.
bool holdFolderFor(Pool& pool, Slot& slot, const Found& found) {
    slot.folder = SIZE_MAX;
    slot.folderFd = -1;
    if (found.folderFd < 0) return true; // files are opened by their path
    std::size_t index = pool.lastFolder;
    if (index == SIZE_MAX || pool.folders[index].fd < 0 ||
        pool.folders[index].serial != found.folderSerial) {
        index = 0;
        while (pool.folders[index].fd >= 0)
            ++index; // one is free: there are more holds than slots
        int fd = holdFolder(found.folderFd);
        if (fd < 0) return false;
        pool.folders[index] = {fd, found.folderSerial, 0};
        pool.lastFolder = index;
    }
    ++pool.folders[index].users;
    slot.folder = index;
    slot.folderFd = pool.folders[index].fd;
    return true;
}

// The slot needs its folder no more; the descriptor to close once no slot needs it, or
// -1. Under the lock.
int letGoOfFolder(Pool& pool, Slot& slot) {
    if (slot.folder == SIZE_MAX) return -1;
    HeldFolder& held = pool.folders[slot.folder];
    slot.folder = SIZE_MAX;
    slot.folderFd = -1;
    if (--held.users > 0) return -1;
    int fd = held.fd;
    held.fd = -1;
    return fd;
}

void runJob(Pool& pool, FileJob& job) {
    markRunThread();
    std::unique_lock<std::mutex> guard(pool.lock);
    for (;;) {
        ++pool.idleJobs;
        pool.workReady.wait(guard, [&] {
            return pool.taken < pool.filled || pool.walkEnded ||
                   pool.stop.load(std::memory_order_relaxed);
        });
        --pool.idleJobs;
        if (pool.stop.load(std::memory_order_relaxed)) break;
        if (pool.taken == pool.filled) break; // the walk has ended and nothing is left
        // A few slots in a row, which also keeps a job in one folder for a while. Those
        // the walk made done itself are reported meanwhile and their places filled
        // again: only the others are this job's.
        std::uint64_t first = pool.taken;
        std::uint64_t count = pool.filled - first < pool.chunk ? pool.filled - first : pool.chunk;
        pool.taken += count;
        Slot* mine[maxChunk];
        std::size_t mineCount = 0;
        for (std::uint64_t index = first; index < first + count; ++index) {
            Slot& slot = pool.slots[index % pool.slots.size()];
            if (!slot.done) mine[mineCount++] = &slot;
        }
        guard.unlock();
        for (std::size_t at = 0; at < mineCount; ++at) {
            Slot& slot = *mine[at];
            slot.result =
                convertFoundFile(job, slot.folderFd, slot.leaf, *pool.settings, pool.stop);
            pool.filesDone.fetch_add(1, std::memory_order_relaxed);
        }
        releasePending(job.releases);
        int unused[maxChunk];
        std::size_t unusedCount = 0;
        guard.lock();
        for (std::size_t at = 0; at < mineCount; ++at) {
            mine[at]->done = true;
            int fd = letGoOfFolder(pool, *mine[at]);
            if (fd >= 0) unused[unusedCount++] = fd;
        }
        if (pool.awaited >= first && pool.awaited < first + count) pool.slotDone.notify_one();
        if (unusedCount > 0) {
            guard.unlock();
            for (std::size_t at = 0; at < unusedCount; ++at)
                releaseFolder(unused[at]);
            guard.lock();
        }
    }
    guard.unlock();
    releasePending(job.releases);
}

// Reports the slots at the head that are done, in order; how many.
std::uint64_t reportHeads(Pool& pool, std::unique_lock<std::mutex>& guard) {
    std::uint64_t count = 0;
    while (pool.reported + count < pool.filled &&
           pool.slots[(pool.reported + count) % pool.slots.size()].done)
        ++count;
    if (count == 0) return 0;
    guard.unlock();
    for (std::uint64_t index = pool.reported; index < pool.reported + count; ++index) {
        const Slot& slot = pool.slots[index % pool.slots.size()];
        if (slot.result.outcome != Outcome::interrupted)
            pool.listener.reportSlot(pool.listener.context, slot);
    }
    guard.lock();
    pool.reported += count;
    return count;
}

// Waits a while for the slot at index to be done, with a tick for the progress line.
void waitForSlot(Pool& pool, std::unique_lock<std::mutex>& guard, std::uint64_t index) {
    // What is there to take is taken before the walk's thread sleeps.
    if (pool.idleJobs > 0 && pool.taken < pool.filled) pool.workReady.notify_all();
    Slot& slot = pool.slots[index % pool.slots.size()];
    pool.awaited = index;
    pool.slotDone.wait_for(guard, std::chrono::milliseconds(tickMilliseconds),
                           [&] { return slot.done || pool.stop.load(std::memory_order_relaxed); });
    pool.awaited = UINT64_MAX;
    guard.unlock();
    pool.listener.tick(pool.listener.context);
    guard.lock();
}

// With the ring full: a quarter of it done, in order, makes room for a quarter more;
// should that slot be done before the head, the head is what is awaited.
void waitForRoom(Pool& pool, std::unique_lock<std::mutex>& guard) {
    std::uint64_t index = pool.reported + (pool.slots.size() + 3) / 4 - 1;
    if (pool.slots[index % pool.slots.size()].done) index = pool.reported;
    waitForSlot(pool, guard, index);
}

} // namespace

void startPool(Pool& pool, const BatchSettings& settings, unsigned jobCount,
               const PoolListener& listener) {
    pool.settings = &settings;
    pool.listener = listener;
    // Enough slots that a slow file at the head keeps no job idle for long, and a
    // descriptor for each held folder within what the system allows.
    std::size_t wanted = jobCount * std::size_t{32};
    if (wanted < 64) wanted = 64;
    if (wanted > 4096) wanted = 4096;
    std::size_t spare = 4 * std::size_t{jobCount} + 256;
    std::size_t allowed = allowOpenFiles(wanted + spare);
    std::size_t ring = allowed > spare + 16 ? allowed - spare : 16;
    pool.slots = std::vector<Slot>(ring < wanted ? ring : wanted);
    pool.folders = std::vector<HeldFolder>(pool.slots.size() + 1);
    pool.chunk = pool.slots.size() / (4 * std::size_t{jobCount});
    if (pool.chunk > maxChunk) pool.chunk = maxChunk;
    if (pool.chunk < 1) pool.chunk = 1;
    Kernel kernel = chooseKernel(processorFeatures(), settings.spacesPerTab).convert;
    for (unsigned job = 0; job < jobCount; ++job) {
        // Not cleared: its buffers take memory only as far as files fill them.
        pool.jobs.push_back(std::unique_ptr<FileJob>(new FileJob));
        pool.jobs.back()->bytesDone = &pool.bytesDone;
        pool.jobs.back()->releases.releaser = &pool.releaser;
        pool.jobs.back()->kernel = kernel;
    }
    // Closes wait mostly for the disk, and a disk takes many at once.
    startReleaser(pool.releaser, jobCount < 16 ? 4 * jobCount : 64);
    for (unsigned job = 0; job < jobCount; ++job)
        pool.threads.emplace_back(runJob, std::ref(pool), std::ref(*pool.jobs[job]));
}

void addFound(Pool& pool, const Found& found) {
    std::unique_lock<std::mutex> guard(pool.lock);
    while (pool.filled - pool.reported == pool.slots.size()) {
        if (pool.stop.load(std::memory_order_relaxed)) return;
        if (reportHeads(pool, guard) == 0) waitForRoom(pool, guard);
    }
    Slot& slot = pool.slots[pool.filled % pool.slots.size()];
    slot.kind = found.kind;
    slot.result = found.result;
    slot.done = found.kind != FoundKind::file;
    // No descriptor left for its folder (the system's limit): the file fails, not the run.
    if (!slot.done && !holdFolderFor(pool, slot, found)) {
        slot.result = failedWith(nullptr, systemFailure(errno));
        slot.done = true;
    }
    guard.unlock();
    copyText(slot.path, sizeof slot.path, found.path);
    copyText(slot.leaf, sizeof slot.leaf, found.leaf);
    if (slot.done) pool.filesDone.fetch_add(1, std::memory_order_relaxed);
    guard.lock();
    ++pool.filled;
    // An idle job is woken for a whole chunk, not for each file.
    if (pool.idleJobs > 0 && pool.filled - pool.taken >= pool.chunk) pool.workReady.notify_one();
    // What is done at the head goes out now, so that lines appear as the run goes.
    reportHeads(pool, guard);
}

void finishPool(Pool& pool) {
    std::unique_lock<std::mutex> guard(pool.lock);
    pool.walkEnded = true;
    pool.workReady.notify_all();
    while (pool.reported < pool.filled && !pool.stop.load(std::memory_order_relaxed)) {
        if (reportHeads(pool, guard) == 0) waitForSlot(pool, guard, pool.reported);
    }
    guard.unlock();
    for (std::thread& thread : pool.threads)
        thread.join();
    pool.threads.clear();
    stopReleaser(pool.releaser);
    // Stopped: the folders of what no job took are given back.
    for (HeldFolder& held : pool.folders) {
        releaseFolder(held.fd);
        held = {};
    }
}

void stopPool(Pool& pool) {
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.stop.store(true);
    pool.workReady.notify_all();
    pool.slotDone.notify_all();
}
