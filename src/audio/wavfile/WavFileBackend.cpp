/*
 * Plays a PCM WAV recording as capture input. OpenStream checks the file and the requested format,
 * then hands the open file to a TStream, whose thread sleeps until it is running and has a queued
 * buffer. The thread may wait until a device would have filled that buffer, then converts frames
 * straight into it and completes it; a short read ends the input. Start, Reset and the thread
 * share the running flag, the clock and the queue under FMutex, and FChanged wakes the thread.
 */
#include "audio/wavfile/WavFileBackend.h"

#include "audio/ThreadedStream.h"
#include "core/RiffData.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>

namespace orlavec {

namespace {

struct TSndFileDeleter {
    // Closes the descriptor too, since OpenSndFile gives libsndfile ownership of it.
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using TSndFilePtr = std::unique_ptr<SNDFILE, TSndFileDeleter>;

// True when the RIFF file declares more sample data than it holds. libsndfile quietly plays
// what is there; a recording cut short is a fault worth telling.
bool RiffDataTruncated(const std::string& path) {
    const std::optional<TRiffData> data = FindRiffData(path); // RF64 and others: libsndfile's
    if (!data) {
        return false;
    }
    // When the size cannot be had, the file passes as whole. Data of length 1000 at offset 44
    // needs 1044 bytes, so a file of 1043 is truncated.
    std::error_code ec;
    const auto size = static_cast<std::uint64_t>(std::filesystem::file_size(path, ec));
    // 0 and 0xFFFFFFFF are what streaming writers leave when they cannot seek back.
    return !ec && data->Length != 0 && data->Length != 0xFFFFFFFFu &&
           data->Offset + data->Length > size;
}

// libsndfile opens a path without close-on-exec, and every program an event launches would
// inherit the recording: the descriptor is opened here and handed over.
// Nothing, with `error` set, when it cannot be read.
TSndFilePtr OpenSndFile(const std::string& path, SF_INFO& info, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    TSndFilePtr file(sf_open_fd(fd, SFM_READ, &info, SF_TRUE)); // closes fd when it fails
    if (!file) {
        // A null handle asks libsndfile for the error of the last failed open.
        error = sf_strerror(nullptr);
    }
    return file;
}

} // namespace

// Neither Start nor Reset moves the file position: input started again goes on where reading
// stopped.
class TWavFileBackend::TStream final : public TThreadedStream {
public:
    TStream(HWAVEIN handle, QObject* target, TSndFilePtr file, const SF_INFO& info,
            const WAVEFORMATEX& format, TWavFileOptions options)
        : TThreadedStream(handle, target), FFile(std::move(file)), FInfo(info), FFormat(format),
          FOptions(options) {
        // Run uses the members, so the thread starts once they are all initialised.
        StartThread();
    }

    // Run uses this class's members, so the thread must end here, before they are destroyed; the
    // base destructor would be too late.
    ~TStream() override { StopThread(); }

    // The clock and the frame count restart together, because Run computes due times from both.
    MMRESULT Start() override {
        std::lock_guard lock(FMutex);
        FRunning = true;
        FStartTime = std::chrono::steady_clock::now();
        FFramesDelivered = 0;
        FChanged.notify_all();
        return MMSYSERR_NOERROR;
    }

    // The thread holds FMutex while it fills a buffer, so none is given back half written. The
    // wake-up cuts short a wait for a due time.
    MMRESULT Reset() override {
        std::lock_guard lock(FMutex);
        FRunning = false;
        FQueue.CompleteAll(MMSYSERR_NOERROR);
        FChanged.notify_all();
        return MMSYSERR_NOERROR;
    }

private:
    // Reads up to `frames` frames of the file in the requested format into out; returns the
    // frames read, fewer only at the end of the recording (or on a read error).
    std::size_t ReadFrames(std::uint8_t* out, std::size_t frames, bool& failed) {
        const auto fileChannels = static_cast<std::size_t>(FInfo.channels);
        const std::size_t outChannels = FFormat.nChannels;
        FScratch.resize(frames * fileChannels);
        std::size_t done = 0;
        // With Loop one buffer can span the join: of 800 frames asked with 300 left, the other 500
        // come from the beginning.
        while (done < frames) {
            const sf_count_t got =
                sf_readf_short(FFile.get(), FScratch.data() + done * fileChannels,
                               static_cast<sf_count_t>(frames - done));
            if (got > 0) {
                done += static_cast<std::size_t>(got);
                continue;
            }
            // No frames means an error or the end. What was read before an error is still
            // converted and returned.
            if (sf_error(FFile.get()) != SF_ERR_NO_ERROR) {
                failed = true;
                break;
            }
            // Without the test for zero frames, an empty recording would loop here for ever.
            if (!FOptions.Loop || FInfo.frames == 0 || sf_seek(FFile.get(), 0, SEEK_SET) < 0) {
                break;
            }
        }
        for (std::size_t i = 0; i < done; ++i) {
            const short* frame = FScratch.data() + i * fileChannels;
            for (std::size_t c = 0; c < outChannels; ++c) {
                int value = 0;
                if (outChannels == fileChannels) {
                    value = frame[c];
                } else { // mono from several channels: their mean
                    int sum = 0;
                    for (std::size_t k = 0; k < fileChannels; ++k) {
                        sum += frame[k];
                    }
                    // The division drops the fraction toward zero: 100 and -103 give -1.
                    value = sum / static_cast<int>(fileChannels);
                }
                // 8-bit WAV samples are unsigned around 128: -32768 becomes 0, 0 becomes 128,
                // 32767 becomes 255. 16-bit samples go low byte first on any machine.
                if (FFormat.wBitsPerSample == 8) {
                    *out++ = static_cast<std::uint8_t>((value >> 8) + 128);
                } else {
                    const auto u = static_cast<std::uint16_t>(value);
                    *out++ = static_cast<std::uint8_t>(u & 0xFF);
                    *out++ = static_cast<std::uint8_t>(u >> 8);
                }
            }
        }
        return done;
    }

    void Run() override {
        std::unique_lock lock(FMutex);
        for (;;) {
            FChanged.wait(lock, [this] { return FQuit || (FRunning && !FQueue.Empty()); });
            if (FQuit) {
                return;
            }
            WAVEHDR* header = FQueue.Front();
            const std::size_t frames = header->dwBufferLength / FFormat.nBlockAlign;
            // Due times count from the start, not from the previous buffer, so delays do not add
            // up: at 8000 frames per second, buffers of 800 are due after 100 ms, 200 ms and so
            // on.
            if (FOptions.Pacing == TWavPacing::RealTime) {
                const auto due =
                    FStartTime + std::chrono::microseconds((FFramesDelivered + frames) *
                                                           1000000ull / FFormat.nSamplesPerSec);
                // Whatever wakes this wait, the state is looked at afresh.
                FChanged.wait_until(lock, due);
                // The mutex was free during the wait, so Reset may have given the header back or
                // Start set a new clock. Going round again computes everything anew.
                if (std::chrono::steady_clock::now() < due || FQuit || !FRunning ||
                    FQueue.Empty() || FQueue.Front() != header) {
                    continue;
                }
            }
            bool failed = false;
            const std::size_t got = ReadFrames(header->lpData, frames, failed);
            const std::size_t bytes = got * FFormat.nBlockAlign;
            // Silence is not counted in `bytes`: 300 two-byte frames in a buffer of 1600 bytes
            // report 600. With nothing read, the buffer stays at the front.
            if (got > 0) {
                // Silence after the end, so that the whole buffer holds defined samples.
                std::memset(header->lpData + bytes, FFormat.wBitsPerSample == 8 ? 0x80 : 0,
                            header->dwBufferLength - bytes);
                FFramesDelivered += got;
                FQueue.Fill(bytes);
                FQueue.CompleteFront(MMSYSERR_NOERROR);
            }
            // An error also leaves `got` short, so it is tested first, or it would pass for the
            // end of the recording.
            if (failed) {
                End(MMSYSERR_NODRIVER);
            } else if (got < frames) {
                End(WAVERR_ENDOFINPUT);
            }
        }
    }

    TSndFilePtr FFile;
    const SF_INFO FInfo;
    const WAVEFORMATEX FFormat;
    const TWavFileOptions FOptions;
    std::vector<short> FScratch;
    std::chrono::steady_clock::time_point FStartTime;
    std::uint64_t FFramesDelivered = 0;
};

TWavFileBackend::TWavFileBackend(std::string path, TWavFileOptions options)
    : FPath(std::move(path)), FOptions(options) {}

TWavFileBackend::~TWavFileBackend() = default;

// Built from the path alone: a missing file is still listed, and fails in OpenStream.
std::optional<std::vector<TCaptureDevice>> TWavFileBackend::ListDevices() {
    return std::vector<TCaptureDevice>{{std::filesystem::path(FPath).filename().string(), {}, 0}};
}

MMRESULT TWavFileBackend::OpenStream(HWAVEIN handle, const TCaptureDevice*, const WAVEFORMATEX& f,
                                     QObject* target, std::unique_ptr<TCaptureStream>& stream) {
    const std::string prefix = "Could not open the recording " + FPath + ": ";
    // Looping and the truncation check need a file that can be read again and measured.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(FPath, ec);
    // Tested before `ec`, which a missing file may set as well.
    if (status.type() == std::filesystem::file_type::not_found) {
        SetOpenError(prefix + "the file does not exist.");
        return MMSYSERR_NODRIVER;
    }
    if (ec) {
        SetOpenError(prefix + "it cannot be read (" + ec.message() + ").");
        return MMSYSERR_NODRIVER;
    }
    if (status.type() == std::filesystem::file_type::directory) {
        SetOpenError(prefix + "it is a folder, not a recording.");
        return MMSYSERR_NODRIVER;
    }
    // Opening a pipe, for one, could block until something wrote to it.
    if (status.type() != std::filesystem::file_type::regular) {
        SetOpenError(prefix + "it is not a regular file.");
        return MMSYSERR_NODRIVER;
    }
    // libsndfile wants the format field zero when it opens a file for reading.
    SF_INFO info{};
    std::string reason;
    TSndFilePtr file = OpenSndFile(FPath, info, reason);
    if (!file) {
        SetOpenError(prefix + "it is not a readable WAV file (" + reason + ").");
        return MMSYSERR_NODRIVER;
    }
    // The format field packs container and sample encoding together; the masks separate them.
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int minor = info.format & SF_FORMAT_SUBMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64) {
        SetOpenError(prefix + "it is not a WAV file.");
        return MMSYSERR_NODRIVER;
    }
    if (minor != SF_FORMAT_PCM_U8 && minor != SF_FORMAT_PCM_S8 && minor != SF_FORMAT_PCM_16 &&
        minor != SF_FORMAT_PCM_24 && minor != SF_FORMAT_PCM_32) {
        SetOpenError(prefix + "its samples are not PCM.");
        return WAVERR_BADFORMAT;
    }
    if (RiffDataTruncated(FPath)) {
        SetOpenError(prefix + "the file is truncated.");
        return MMSYSERR_NODRIVER;
    }
    // Run divides by nBlockAlign and ReadFrames writes that many bytes per frame, so it must match
    // exactly: 4 for 16-bit stereo.
    if (f.wFormatTag != WAVE_FORMAT_PCM || (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) ||
        f.nChannels == 0 || f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8 ||
        (f.nChannels != 1 && f.nChannels != info.channels)) {
        SetOpenError(prefix + "it cannot be played in the requested format.");
        return WAVERR_BADFORMAT;
    }
    // ReadFrames does not resample, so the rates must be equal.
    if (static_cast<std::uint32_t>(info.samplerate) != f.nSamplesPerSec) {
        SetOpenError(prefix + "it has " + std::to_string(info.samplerate) +
                     " samples per second, not " + std::to_string(f.nSamplesPerSec) + ".");
        return WAVERR_BADFORMAT;
    }
    stream = std::make_unique<TStream>(handle, target, std::move(file), info, f, FOptions);
    return MMSYSERR_NOERROR;
}

} // namespace orlavec
