// The elapsed-time clock on the system's monotonic clock, with a source tests can replace.
#include "console/clock.hpp"

namespace {
std::int64_t readSource(const ElapsedClock& clock) {
    return clock.source != nullptr ? clock.source() : monotonicNs();
}
} // namespace

void startClock(ElapsedClock& clock) {
    std::int64_t now = readSource(clock);
    clock.startNs = now < 0 ? 0 : now;
    clock.started = now >= 0;
}

std::int32_t elapsedMs(const ElapsedClock& clock) {
    std::int64_t now = readSource(clock);
    if (now < 0 || !clock.started) return -1;
    std::int64_t ms = (now - clock.startNs) / 1000000;
    if (ms < 0) return 0;
    return ms > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(ms);
}
