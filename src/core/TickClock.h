#pragma once

#include <cstdint>

namespace orlavec {

// A millisecond tick counter that wraps around every 2^32 ms.
class TTickClock {
public:
    virtual ~TTickClock() = default;
    virtual std::uint32_t GetTickCount() = 0;
};

// A clock that moves only when told to: for tests and for replays in audio time.
class TManualClock final : public TTickClock {
public:
    explicit TManualClock(std::uint32_t start = 0) : FNow(start) {}
    std::uint32_t GetTickCount() override { return FNow; }
    void Set(std::uint32_t now) { FNow = now; }
    void Advance(std::uint32_t ms) { FNow += ms; }

private:
    std::uint32_t FNow;
};

} // namespace orlavec
