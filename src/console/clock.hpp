// The millisecond clock: time since the program started, or -1 without a clock.
#pragma once

#include <cstdint>

// A source of nanoseconds on a steady clock, or -1 when there is none.
using ClockSource = std::int64_t (*)();

struct ElapsedClock {
    ClockSource source = nullptr; // null: the system's monotonic clock
    std::int64_t startNs = 0;
    bool started = false;
};

std::int64_t monotonicNs();
// Takes the start point; later readings count from it.
void startClock(ElapsedClock& clock);
// Milliseconds since the start point; -1 if the clock fails; at most 2147483647.
std::int32_t elapsedMs(const ElapsedClock& clock);
