#pragma once

#include "audio/CaptureFormat.h"

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SwrContext;

namespace orlavec {

// Converts a recording that libsndfile reads into the capture format, 8-bit unsigned mono at
// 44,100 Hz: channels mixed down, resampled with libswresample (see SetResamplerFilter), then
// quantised through 16 bits.
//
// A recording in a regular file is converted on threads of its own, a few blocks ahead of the
// caller. Where libsndfile finds any frame by seeking (PCM, FLAC, MP3, Vorbis), two threads
// convert alternate segments of it. Each segment starts on a frame where the resampler's phase
// is zero and is resampled from a little before its start, so it comes out the same as from
// one resampler run over the whole recording. Other regular files are decoded by one thread
// and resampled by another. A pipe is converted in the caller's thread, block by block as the
// caller asks: a thread blocked on a pipe that never ends could not be stopped. Memory does
// not grow with the length of the recording, nor with the ratio of the two rates.
// Closes a libsndfile handle that a std::unique_ptr holds.
struct TSndFileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

class TCaptureConverter final {
public:
    // In libsndfile's own type.
    static constexpr int kRate = static_cast<int>(kCaptureRate);

    TCaptureConverter();
    ~TCaptureConverter();
    TCaptureConverter(const TCaptureConverter&) = delete;
    TCaptureConverter& operator=(const TCaptureConverter&) = delete;

    // Starts converting `file`, which libsndfile opened on `fd` from byte `start` on, and
    // which is the converter's from now on (closing it closes `fd`). `name` is said in
    // messages. False with `error` set when it cannot be converted.
    bool Start(SNDFILE* file, const SF_INFO& info, int fd, std::int64_t start,
               const std::string& name, std::string& error);
    // The same for the file at `path`, opened here.
    bool Start(const std::string& path, std::string& error);

    // The next samples of the capture format, in order, into `block`; empty at the end. False
    // with `error` set when decoding or resampling failed.
    bool Next(std::vector<std::uint8_t>& block, std::string& error);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// Sets the filter that `resampler` (not yet initialised) uses from `rate` to the capture rate:
// a shorter one than libswresample's default for recordings of up to kShortFilterTopRate.
// False where libswresample refuses it.
constexpr int kShortFilterTopRate = 48000;
bool SetResamplerFilter(SwrContext* resampler, int rate);

} // namespace orlavec
