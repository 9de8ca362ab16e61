#pragma once

#include "core/TickClock.h"

namespace orlavec {

// Milliseconds of CLOCK_MONOTONIC, cut to 32 bits like a system tick counter.
class TMonotonicClock final : public TTickClock {
public:
    std::uint32_t GetTickCount() override;
};

} // namespace orlavec
