// What the walk's side of the pool and its jobs share: where a slot and a run stand in
// their rings, the runs' bookkeeping under the lock, and the jobs' loop.
#pragma once

#include "batch/pool.hpp"

#include <cstdint>

// Files a job takes at once from a run no other job is at, and from one that another
// job is at already, when there is nothing else: few, so that several share it.
inline constexpr std::uint64_t takeChunk = 16;
inline constexpr std::uint64_t sharedTakeChunk = 4;
// Runs looked at for one that no job is at, from the first with files to take.
inline constexpr std::uint64_t runsLookedAt = 256;

inline Slot& slotAt(Pool& pool, std::uint64_t index) {
    return pool.slots[index % pool.slots.size()];
}

inline FolderRun& runAt(Pool& pool, std::uint64_t index) {
    return pool.runs[index % pool.runs.size()];
}

// Under the lock: past the runs that the walk has left and whose files are all taken;
// the first that may still have files to take.
std::uint64_t passTakenRuns(Pool& pool, std::uint64_t published);
// A job's thread: takes files, converts them and gives them back until the walk ends.
void runJob(Pool& pool, FileJob& job);
