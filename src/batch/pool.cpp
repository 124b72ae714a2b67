// The ring and its jobs. One lock guards the counters and the slots' done flags; a
// slot's contents belong to the walk until it is filled, to one job until it is done,
// and to the reporting thread until it is reported.
#include "batch/pool.hpp"

#include "batch/system.hpp"
#include "base/processor.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

void copyText(char* to, std::size_t capacity, const char* from) {
    std::size_t length = from != nullptr ? std::strlen(from) : 0;
    if (length >= capacity) length = capacity - 1;
    if (length > 0) std::memcpy(to, from, length);
    to[length] = '\0';
}

void runJob(Pool& pool, FileJob& job) {
    markRunThread();
    std::unique_lock<std::mutex> guard(pool.lock);
    for (;;) {
        pool.workReady.wait(guard, [&] {
            return pool.taken < pool.filled || pool.walkEnded ||
                   pool.stop.load(std::memory_order_relaxed);
        });
        if (pool.stop.load(std::memory_order_relaxed)) return;
        if (pool.taken == pool.filled) return; // the walk has ended and nothing is left
        std::uint64_t index = pool.taken++;
        Slot& slot = pool.slots[index % pool.slots.size()];
        if (slot.done) continue; // a result the walk made itself
        guard.unlock();
        slot.result = convertFoundFile(job, slot.folderFd, slot.leaf, *pool.settings, pool.stop);
        releaseFolder(slot.folderFd);
        slot.folderFd = -1;
        pool.filesDone.fetch_add(1, std::memory_order_relaxed);
        guard.lock();
        slot.done = true;
        if (index == pool.awaited) pool.slotDone.notify_one();
    }
}

// Reports the slot at the head once it is done; false when it is not done yet.
bool reportHead(Pool& pool, std::unique_lock<std::mutex>& guard) {
    if (pool.reported == pool.filled) return false;
    Slot& head = pool.slots[pool.reported % pool.slots.size()];
    if (!head.done) return false;
    guard.unlock();
    if (head.result.outcome != Outcome::interrupted)
        pool.listener.reportSlot(pool.listener.context, head);
    guard.lock();
    ++pool.reported;
    return true;
}

// Waits a while for the slot at index to be done, with a tick for the progress line.
void waitForSlot(Pool& pool, std::unique_lock<std::mutex>& guard, std::uint64_t index) {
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
    std::size_t wanted = jobCount * std::size_t{8};
    if (wanted < 64) wanted = 64;
    if (wanted > 2048) wanted = 2048;
    std::size_t allowed = allowOpenFiles(wanted + 4 * jobCount + 256);
    std::size_t spare = 4 * jobCount + 256;
    std::size_t ring = allowed > spare + 16 ? allowed - spare : 16;
    pool.slots = std::vector<Slot>(ring < wanted ? ring : wanted);
    for (unsigned job = 0; job < jobCount; ++job) {
        // Not cleared: its buffers take memory only as far as files fill them.
        pool.jobs.push_back(std::unique_ptr<FileJob>(new FileJob));
        pool.jobs.back()->bytesDone = &pool.bytesDone;
        pool.jobs.back()->releaser = &pool.releaser;
    }
    // Closes wait mostly for the disk, and a disk takes many at once.
    startReleaser(pool.releaser, jobCount < 16 ? 4 * jobCount : 64);
    // The processor is asked once and its answer kept without a lock: asked here,
    // before any job chooses a kernel by it.
    [[maybe_unused]] ProcessorFeatures features = processorFeatures();
    for (unsigned job = 0; job < jobCount; ++job)
        pool.threads.emplace_back(runJob, std::ref(pool), std::ref(*pool.jobs[job]));
}

void addFound(Pool& pool, const Found& found) {
    std::unique_lock<std::mutex> guard(pool.lock);
    while (pool.filled - pool.reported == pool.slots.size()) {
        if (pool.stop.load(std::memory_order_relaxed)) return;
        if (!reportHead(pool, guard)) waitForRoom(pool, guard);
    }
    Slot& slot = pool.slots[pool.filled % pool.slots.size()];
    guard.unlock();
    slot.kind = found.kind;
    copyText(slot.path, sizeof slot.path, found.path);
    copyText(slot.leaf, sizeof slot.leaf, found.leaf);
    slot.result = found.result;
    slot.done = found.kind != FoundKind::file;
    if (!slot.done) {
        slot.folderFd = holdFolder(found.folderFd);
        // No descriptor left for it (the system's limit): the file fails, not the run.
        if (slot.folderFd < 0 && found.folderFd >= 0) {
            slot.result = failedWith(nullptr, systemFailure(errno));
            slot.done = true;
        }
    }
    if (slot.done) pool.filesDone.fetch_add(1, std::memory_order_relaxed);
    guard.lock();
    ++pool.filled;
    if (!slot.done) pool.workReady.notify_one();
    // What is done at the head goes out now, so that lines appear as the run goes.
    while (reportHead(pool, guard)) {
    }
}

void finishPool(Pool& pool) {
    std::unique_lock<std::mutex> guard(pool.lock);
    pool.walkEnded = true;
    pool.workReady.notify_all();
    while (pool.reported < pool.filled && !pool.stop.load(std::memory_order_relaxed)) {
        if (!reportHead(pool, guard)) waitForSlot(pool, guard, pool.reported);
    }
    guard.unlock();
    for (std::thread& thread : pool.threads)
        thread.join();
    pool.threads.clear();
    stopReleaser(pool.releaser);
    // Stopped: the folders of what no job took are given back.
    for (Slot& slot : pool.slots) {
        releaseFolder(slot.folderFd);
        slot.folderFd = -1;
    }
}

void stopPool(Pool& pool) {
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.stop.store(true);
    pool.workReady.notify_all();
    pool.slotDone.notify_all();
}
