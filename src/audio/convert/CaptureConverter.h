#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orlavec {

// Converts a recording that libsndfile reads into the capture format, 8-bit unsigned mono at
// 44,100 Hz, on threads of its own, a few blocks ahead of the caller: channels mixed down,
// resampled with libswresample, then quantised through 16 bits.
//
// Where libsndfile finds any frame by seeking (PCM, FLAC, MP3, Vorbis), two threads convert
// alternate segments of the recording. Each segment starts on a frame where the resampler's phase is
// zero and is resampled from a little before its start, so it comes out the same as from one
// resampler run over the whole recording. Other recordings are decoded by one thread and
// resampled by another. Memory does not grow with the length of the recording, nor with
// the ratio of the two rates.
class TCaptureConverter final {
public:
    static constexpr int kRate = 44100;

    TCaptureConverter();
    ~TCaptureConverter();
    TCaptureConverter(const TCaptureConverter&) = delete;
    TCaptureConverter& operator=(const TCaptureConverter&) = delete;

    // Starts converting. False with `error` set when the file cannot be read as audio.
    bool Start(const std::string& path, std::string& error);

    // The next samples of the capture format, in order, into `block`; empty at the end. False
    // with `error` set when decoding or resampling failed.
    bool Next(std::vector<std::uint8_t>& block, std::string& error);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace orlavec
