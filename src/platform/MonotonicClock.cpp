#include "platform/MonotonicClock.h"

#include <ctime>

namespace orlavec {

std::uint32_t TMonotonicClock::GetTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // The cut keeps the low 32 bits, so the count returns to 0 after 4294967296 ms, about 49.7
    // days.
    return static_cast<std::uint32_t>(ms);
}

} // namespace orlavec
