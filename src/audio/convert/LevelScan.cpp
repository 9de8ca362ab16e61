#include "audio/convert/LevelScan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <unistd.h>

namespace orlavec {

TLevelScan::TLevelScan(int fd, std::uint64_t offset, std::uint64_t bytes, std::size_t bufferBytes,
                       TMeasure measure, unsigned helpers)
    : FFd(fd), FOffset(offset), FLength(bytes), FBufferBytes(bufferBytes),
      FStretchBytes(bufferBytes * kStretchBuffers),
      FStretchCount((bytes + FStretchBytes - 1) / FStretchBytes), FMeasure(std::move(measure)),
      FSlots(kStretchesAhead) {
    // The caller reads too: a recording of one stretch needs no helper.
    const std::uint64_t useful = FStretchCount > 0 ? FStretchCount - 1 : 0;
    helpers = static_cast<unsigned>(std::min<std::uint64_t>(helpers, useful));
    for (unsigned i = 0; i < helpers; ++i) {
        try {
            FHelpers.emplace_back([this] { Help(); });
        } catch (const std::system_error&) {
            break; // the caller and the helpers that did start read it all
        }
    }
}

TLevelScan::~TLevelScan() {
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
    }
    FHelperWakes.notify_all();
    for (std::thread& helper : FHelpers) {
        helper.join();
    }
}

void TLevelScan::Measure(std::uint64_t index, std::vector<std::uint8_t>& memory) {
    const std::uint64_t start = index * FStretchBytes;
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(FStretchBytes, FLength - start));
    memory.resize(FStretchBytes);
    std::size_t got = 0;
    int error = 0;
    while (got < want) {
        const ssize_t n = ::pread(FFd, memory.data() + got, want - got,
                                  static_cast<off_t>(FOffset + start + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) {
            break; // the file holds less than its header said
        }
        got += static_cast<std::size_t>(n);
    }
    // Nobody else touches the slot until its index is set: the caller is at most
    // kStretchesAhead stretches behind.
    TStretch& slot = FSlots[index % kStretchesAhead];
    slot.Got = got;
    slot.Error = error;
    for (std::size_t i = 0; error == 0 && i < got / FBufferBytes; ++i) {
        slot.Levels[i] = FMeasure(memory.data() + i * FBufferBytes, FBufferBytes);
    }
    const std::lock_guard<std::mutex> lock(FLock);
    slot.Index = index;
    if (FCallerWaits) {
        FCallerWakes.notify_one();
    }
}

bool TLevelScan::Claim(std::uint64_t& index) {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        if (FStop || FNextClaim >= FStretchCount) {
            return false;
        }
        if (FNextClaim < FTaken + kStretchesAhead) {
            index = FNextClaim++;
            return true;
        }
        ++FHelpersWaiting;
        FHelperWakes.wait(lock);
        --FHelpersWaiting;
    }
}

void TLevelScan::Help() {
    std::vector<std::uint8_t> memory;
    std::uint64_t index = 0;
    while (Claim(index)) {
        Measure(index, memory);
    }
}

TLevelScan::TNext TLevelScan::Next(std::int32_t& level) {
    for (;;) {
        if (FLevel < FLevels) {
            level = FSlots[FCurrent % kStretchesAhead].Levels[FLevel++];
            return TNext::Level;
        }
        if (!FError.empty()) {
            return TNext::Failed;
        }
        const std::uint64_t next = FCurrent == UINT64_MAX ? 0 : FCurrent + 1;
        if (FLast || next >= FStretchCount) {
            FLast = true;
            return TNext::End;
        }
        std::unique_lock<std::mutex> lock(FLock);
        // Every stretch before `next` is done with: its slot is free for one further ahead.
        FTaken = next;
        if (FHelpersWaiting > 0) {
            FHelperWakes.notify_all();
        }
        const TStretch& slot = FSlots[next % kStretchesAhead];
        while (slot.Index != next) {
            // Rather than wait, read a stretch that nobody reads yet: the one needed next
            // when the helpers are slow, or one further ahead.
            if (FNextClaim < FStretchCount && FNextClaim < FTaken + kStretchesAhead) {
                const std::uint64_t mine = FNextClaim++;
                lock.unlock();
                Measure(mine, FMemory);
                lock.lock();
                continue;
            }
            FCallerWaits = true;
            FCallerWakes.wait(lock);
            FCallerWaits = false;
        }
        lock.unlock();
        FCurrent = next;
        if (slot.Error != 0) {
            FError = std::string("Reading failed: ") + std::strerror(slot.Error);
            return TNext::Failed;
        }
        FLevel = 0;
        FLevels = slot.Got / FBufferBytes;
        FBytes += slot.Got;
        // A stretch shorter than the recording should have there is its end.
        const std::uint64_t start = next * FStretchBytes;
        FLast = slot.Got < std::min<std::uint64_t>(FStretchBytes, FLength - start);
    }
}

} // namespace orlavec
