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

struct Releaser {
    std::mutex lock;
    std::condition_variable ready;
    int waiting[releaseCapacity] = {};
    std::size_t first = 0;
    std::size_t count = 0;
    bool ending = false;
    std::vector<std::thread> threads;
};

void startReleaser(Releaser& releaser, unsigned threads);
// Closes fd soon, or now when no place is free.
void releaseLater(Releaser& releaser, int fd);
// Closes whatever still waits and ends the threads.
void stopReleaser(Releaser& releaser);
