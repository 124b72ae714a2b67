// Closing the files that were replaced, off the jobs' way. The last close of a file
// whose name is gone frees its blocks, which a file system that discards freed blocks
// at once (mounted with "discard") makes the slowest step of a file; here threads of
// their own wait for it. A fixed number of descriptors wait their turn; with every
// place taken, a job closes its own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

inline constexpr std::size_t releaseCapacity = 512;
// Descriptors a job keeps before it hands them over together.
inline constexpr std::size_t releaseBatch = 16;

struct Releaser {
    std::mutex lock;
    std::condition_variable ready;
    int waiting[releaseCapacity] = {};
    std::size_t first = 0;
    std::size_t count = 0;
    bool ending = false;
    std::vector<std::thread> threads;
};

// A job's own few, handed over together, so that the releaser's lock is taken seldom.
struct PendingReleases {
    Releaser* releaser = nullptr; // null: closed at once
    int fds[releaseBatch] = {};
    std::size_t count = 0;
};

void startReleaser(Releaser& releaser, unsigned threads);
// Closes fd soon: with the job's next few, or now without a releaser.
void releaseLater(PendingReleases& pending, int fd);
// Hands the job's few over; any that find no free place are closed now.
void releasePending(PendingReleases& pending);
// Closes whatever still waits and ends the threads.
void stopReleaser(Releaser& releaser);
