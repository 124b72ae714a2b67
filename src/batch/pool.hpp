// The jobs: a fixed ring of slots between the walk and the threads that convert, so
// that memory stays bounded whatever the tree; every slot is reported in the order the
// walk filled it, whichever job finished it first.
#pragma once

#include "batch/convert_file.hpp"
#include "batch/settings.hpp"
#include "batch/walk.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

inline constexpr std::size_t shownPathCapacity = 4096;
inline constexpr std::size_t leafCapacity = 1024;

struct Slot {
    FoundKind kind = FoundKind::file;
    bool done = false;
    int folderFd = -1;             // held for the job, given back when it is done
    std::size_t folder = SIZE_MAX; // which held folder that is
    char path[shownPathCapacity] = {};
    char leaf[leafCapacity] = {};
    FileResult result;
};

// What the run does with each slot once it is reported, and between waits.
struct PoolListener {
    void (*reportSlot)(void* context, const Slot& slot) = nullptr;
    void (*tick)(void* context) = nullptr; // at least every tickMilliseconds while waiting
    void* context = nullptr;
};
inline constexpr int tickMilliseconds = 200;

// A folder held open for the files of the ring found in it, once for all of them.
struct HeldFolder {
    int fd = -1;
    std::uint64_t serial = 0; // the walk's opening of it
    std::size_t users = 0;    // slots not done that need it
};

struct Pool {
    const BatchSettings* settings = nullptr;
    PoolListener listener;
    std::vector<Slot> slots;
    std::vector<HeldFolder> folders; // as many as slots, and one more
    std::size_t lastFolder = SIZE_MAX;
    std::vector<std::unique_ptr<FileJob>> jobs;
    std::vector<std::thread> threads;
    Releaser releaser;

    std::mutex lock;
    std::condition_variable workReady;
    std::condition_variable slotDone;
    std::uint64_t filled = 0;   // slots handed out by the walk
    std::uint64_t taken = 0;    // slots taken by a job
    std::uint64_t reported = 0; // slots reported and free again
    // The slot the reporting thread waits for, woken only when that one is done, so
    // that it wakes once for many files rather than for each.
    std::uint64_t awaited = UINT64_MAX;
    unsigned idleJobs = 0; // jobs waiting for work, to be woken only then
    std::size_t chunk = 1; // slots a job takes at once, so that the lock is taken seldom
    bool walkEnded = false;

    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> filesDone{0};
    std::atomic<std::uint64_t> bytesDone{0};
};

// Sizes the ring for jobCount jobs and starts them.
void startPool(Pool& pool, const BatchSettings& settings, unsigned jobCount,
               const PoolListener& listener);
// Gives what the walk found to the next slot, reporting finished slots while the ring
// is full. Called by the walk's thread, which is also the one that reports.
void addFound(Pool& pool, const Found& found);
// Waits for every slot, reports each in order, and ends the jobs.
void finishPool(Pool& pool);
// Asks every job to stop after its current step and wakes every wait; any thread.
void stopPool(Pool& pool);
