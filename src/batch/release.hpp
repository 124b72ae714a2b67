// Closing the files that were replaced, off the jobs' way: by threads for every job,
// or, where each job has a table of descriptors of its own, by threads of each job that
// share it. The last close of a file whose name is gone frees its blocks, which a file
// system that discards freed blocks at once (mounted with "discard") makes the slowest
// step of a file; here threads of their own wait for it.
// What waits is bounded twice: by descriptors, sized to what the system allows, and by
// the room the files hold, so that a run needs little more room than its jobs' files
// and their new copies. Past either bound a job closes its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

inline constexpr std::size_t releaseCapacity = 512;
// Descriptors a job keeps before it hands them over together, or before it waits:
// each hand-over may wake a thread, which costs as much as a few system calls.
inline constexpr std::size_t releaseBatch = 64;
// The room that the files waiting to be closed hold in all, at the most.
inline constexpr std::uint64_t releaseRoom = std::uint64_t{16} << 20;

struct Released {
    int fd = -1;
    std::uint64_t room = 0; // the file's size
};

struct Releaser {
    std::mutex lock;
    std::condition_variable ready;
    Released waiting[releaseCapacity] = {};
    std::size_t capacity = releaseCapacity; // of waiting, as the descriptors allow
    std::size_t first = 0;
    std::size_t count = 0;
    bool ending = false;
    std::vector<std::thread> threads;
    // What every file waiting to be closed holds, a job's own few included: one count
    // for the releasers of all the jobs.
    std::atomic<std::uint64_t>* roomHeld = nullptr;
};

// A job's own few, handed over together, so that the releaser's lock is taken seldom.
struct PendingReleases {
    Releaser* releaser = nullptr; // null: closed at once
    std::size_t most = releaseBatch;
    Released files[releaseBatch] = {};
    std::size_t count = 0;
};

void startReleaser(Releaser& releaser, unsigned threads);
// Closes fd, a file of room bytes, soon: with the job's next few, or now without a
// releaser or past its bounds.
void releaseLater(PendingReleases& pending, int fd, std::uint64_t room);
// Hands the job's few over; any that find no free place are closed now.
void releasePending(PendingReleases& pending);
// Closes whatever still waits and ends the threads.
void stopReleaser(Releaser& releaser);
