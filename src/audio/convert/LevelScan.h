#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orlavec {

// The levels of the buffers of a recording that is a regular file already in the capture
// format, measured ahead of the caller by threads of their own: each reads stretches of a few
// buffers with pread into memory of its own, which stays in its processor's cache while it is
// measured, and leaves only their levels. The caller takes the levels in order, and reads and
// measures stretches itself rather than wait. At most a fixed number of stretches are ahead of
// the caller, whatever the length of the recording.
class TLevelScan final {
public:
    // The level of `count` bytes of samples.
    using TMeasure = std::function<std::int32_t(const std::uint8_t* samples, std::size_t count)>;
    // Stretches of this many buffers: 132 KB of the capture format, a read the size that
    // cat makes, which a processor's cache holds.
    static constexpr std::size_t kStretchBuffers = 30;
    // How many stretches may be measured ahead of the caller.
    static constexpr std::size_t kStretchesAhead = 32;

    // Reads `bytes` bytes of `fd` (which stays its owner's) from `offset`, in buffers of
    // `bufferBytes`, on `helpers` threads besides the caller's.
    TLevelScan(int fd, std::uint64_t offset, std::uint64_t bytes, std::size_t bufferBytes,
               TMeasure measure, unsigned helpers);
    ~TLevelScan();
    TLevelScan(const TLevelScan&) = delete;
    TLevelScan& operator=(const TLevelScan&) = delete;

    enum class TNext { Level, End, Failed };
    // The level of the next whole buffer. End after the last one: Bytes() then says how long
    // the recording turned out to be, a partial buffer at its end included. Failed on a read
    // error, with ErrorText() set; the levels before it have all been handed out.
    TNext Next(std::int32_t& level);
    std::uint64_t Bytes() const { return FBytes; }
    const std::string& ErrorText() const { return FError; }

private:
    struct TStretch {
        std::uint64_t Index = UINT64_MAX; // which stretch the levels are of, once measured
        std::size_t Got = 0;              // bytes read
        int Error = 0;                    // errno of a failed read
        std::int32_t Levels[kStretchBuffers] = {};
    };
    // Reads and measures stretch `index` into its slot; the lock is not held.
    void Measure(std::uint64_t index, std::vector<std::uint8_t>& memory);
    void Help();
    // The next stretch for a helper, once it is no more than kStretchesAhead ahead; false
    // when there is none left, or the scan stops.
    bool Claim(std::uint64_t& index);

    const int FFd;
    const std::uint64_t FOffset;
    const std::uint64_t FLength;
    const std::size_t FBufferBytes;
    const std::size_t FStretchBytes;
    const std::uint64_t FStretchCount;
    const TMeasure FMeasure;

    std::mutex FLock;
    std::condition_variable FHelperWakes;
    std::condition_variable FCallerWakes;
    std::vector<TStretch> FSlots;
    std::uint64_t FNextClaim = 0; // the next stretch nobody reads yet
    std::uint64_t FTaken = 0;     // stretches the caller is done with
    unsigned FHelpersWaiting = 0;
    bool FCallerWaits = false;
    bool FStop = false;
    std::vector<std::thread> FHelpers;

    // The caller's side.
    std::vector<std::uint8_t> FMemory;
    std::uint64_t FCurrent = UINT64_MAX; // the stretch whose levels are being handed out
    std::size_t FLevel = 0;
    std::size_t FLevels = 0;
    bool FLast = false;
    std::uint64_t FBytes = 0;
    std::string FError;
};

} // namespace orlavec
