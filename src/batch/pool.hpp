// The jobs: a fixed ring of slots between the walk and the threads that convert, so
// that memory stays bounded whatever the tree; every slot is reported in the order the
// walk filled it, whichever job finished it first. The files of one folder found in a
// row form a run, which jobs take a few files at a time, each preferring a run no
// other job is at, so that two jobs seldom wait for one folder.
#pragma once

#include "batch/convert_file.hpp"
#include "batch/names.hpp"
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
// As long as a path: where files are opened by their path (Windows), the leaf is one.
inline constexpr std::size_t leafCapacity = shownPathCapacity;
inline constexpr std::uint64_t noRun = UINT64_MAX;

struct Slot {
    // Set once the file is converted or the walk found it done; read by the walk's
    // thread, which then reports it.
    std::atomic<bool> done{false};
    FoundKind kind = FoundKind::file;
    const char* path = nullptr; // as shown, in the ring of names
    const char* leaf = nullptr; // as opened in the run's folder
    std::uint64_t namesEnd = 0; // where its names end in the ring of names
    FileResult result;
};

// Files of one folder that the walk found in a row, with the folder held for them.
struct FolderRun {
    int folderFd = -1;
    std::uint64_t serial = 0; // the walk's opening of the folder
    std::uint64_t first = 0;  // its first slot
    // Its slots so far, published by the walk after each is filled.
    std::atomic<std::uint64_t> count{0};
    // Under the pool's lock:
    std::uint64_t claimed = 0; // taken by jobs, from the first on
    unsigned busy = 0;         // jobs converting files of it now
    bool open = true;          // the walk may add to it
};

// What the run does with each slot once it is reported, and between waits.
struct PoolListener {
    void (*reportSlot)(void* context, const Slot& slot) = nullptr;
    void (*tick)(void* context) = nullptr; // at least every tickMilliseconds while waiting
    void* context = nullptr;
};
inline constexpr int tickMilliseconds = 200;

struct Pool {
    const BatchSettings* settings = nullptr;
    PoolListener listener;
    std::vector<Slot> slots;
    std::vector<FolderRun> runs; // as many as slots, and two more
    NameRing names;
    std::vector<std::unique_ptr<FileJob>> jobs;
    std::vector<std::thread> threads;
    // Whether each job takes a table of descriptors of its own, and with it threads of
    // its own that close its replaced files, releaseThreads of them; else one releaser
    // serves every job. The room the files waiting to be closed hold, in all.
    bool ownDescriptors = false;
    unsigned releaseThreads = 0;
    Releaser releaser;
    std::atomic<std::uint64_t> releaseRoomHeld{0};

    // The walk's own, on its thread, which also reports.
    std::uint64_t filled = 0;         // slots handed out
    std::uint64_t reported = 0;       // slots reported and free again
    std::uint64_t current = noRun;    // the run the walk adds to
    std::uint64_t runsFreed = 0;      // runs whose entries may be used again
    std::uint64_t publishedFiles = 0; // files the jobs may take
    std::uint64_t wokenFor = 0;       // files published when a job was last woken

    std::atomic<std::uint64_t> runsFilled{0}; // runs published to the jobs
    std::mutex lock;
    std::condition_variable workReady;
    std::condition_variable slotDone;
    // Under the lock, read by the walk: the first run that may still have files to take.
    std::atomic<std::uint64_t> claimFrom{0};
    std::atomic<unsigned> idleJobs{0};        // jobs waiting for work, to be woken only then
    std::atomic<std::uint64_t> takenFiles{0}; // files taken by jobs, under the lock
    // The slot the walk's thread waits for, woken only when that one is done, so that
    // it wakes once for many files rather than for each.
    std::atomic<std::uint64_t> awaited{UINT64_MAX};
    bool walkEnded = false; // under the lock
    // Under the lock: the run is over, and a stop that comes later, from the watcher
    // of fatal signals, finds nothing to stop.
    bool ended = false;

    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> filesDone{0};
    std::atomic<std::uint64_t> bytesDone{0};
};

// Sizes the ring for jobCount jobs and makes room for its descriptors, before any
// thread of the process is started; then startPool starts the jobs.
void preparePool(Pool& pool, const BatchSettings& settings, unsigned jobCount);
void startPool(Pool& pool, const PoolListener& listener);
// Gives what the walk found to the next slot, reporting finished slots while the ring
// is full. Called by the walk's thread, which is also the one that reports.
void addFound(Pool& pool, const Found& found);
// Waits for every slot, reports each in order, ends the jobs and then the pool.
void finishPool(Pool& pool);
// Asks every job to stop after its current step and wakes every wait; any thread.
// False once the pool has ended: there was nothing left to stop.
bool stopPool(Pool& pool);
