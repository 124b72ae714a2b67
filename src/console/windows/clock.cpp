// The monotonic clock on Windows: the performance counter.
#include "console/clock.hpp"

#include <windows.h>

std::int64_t monotonicNs() {
    LARGE_INTEGER frequency{};
    LARGE_INTEGER now{};
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0 ||
        !QueryPerformanceCounter(&now))
        return -1;
    // Whole seconds are split off so that the multiplication cannot overflow as uptime grows:
    // 25000000 ticks at 10 MHz give 2 s and 500000000 ns.
    std::int64_t seconds = now.QuadPart / frequency.QuadPart;
    std::int64_t rest = now.QuadPart % frequency.QuadPart;
    return seconds * 1000000000 + rest * 1000000000 / frequency.QuadPart;
}
