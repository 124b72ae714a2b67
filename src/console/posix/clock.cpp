// The monotonic clock on POSIX.
#include "console/clock.hpp"

#include <ctime>

std::int64_t monotonicNs() {
    timespec now{};
    if (::clock_gettime(CLOCK_MONOTONIC, &now) != 0) return -1;
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
