/*
 * Lists the ALSA capture PCMs and opens one as a stream whose own thread moves samples from the
 * device into queued buffers. OpenStream settles the hardware parameters and gives the PCM to a
 * TStream, whose constructor starts the thread. The thread sleeps on FChanged while there is
 * nothing to fill and in poll while it waits for samples, so the two sleeps need separate
 * wake-ups. Start and Reset run in the caller's thread and share the queue, the PCM and FRunning
 * with it under FMutex.
 */
#include "audio/alsa/AlsaBackend.h"

#include "audio/ThreadedStream.h"

#include <alsa/asoundlib.h>

#include <filesystem>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace orlavec {

namespace {

struct TPcmDeleter {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using TPcmPtr = std::unique_ptr<snd_pcm_t, TPcmDeleter>;

// ALSA reports its configuration errors on stderr; the back end reports its own.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Copies the hint and frees ALSA's string, which the caller of snd_device_name_get_hint owns. A
// hint that is absent comes back as an empty string.
std::string HintValue(void* hint, const char* id) {
    char* value = snd_device_name_get_hint(hint, id);
    std::string text = value != nullptr ? value : "";
    std::free(value);
    return text;
}

} // namespace

class TAlsaBackend::TStream final : public TThreadedStream {
public:
    TStream(HWAVEIN handle, QObject* target, TPcmPtr pcm, std::uint32_t frameBytes)
        : TThreadedStream(handle, target), FPcm(std::move(pcm)), FFrameBytes(frameBytes),
          FWake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        // Last, because Run uses FPcm and FWake at once.
        StartThread();
    }

    ~TStream() override {
        // The thread must be joined before FWake is closed and before FPcm, destroyed after this
        // body, closes the device it reads.
        StopThread();
        if (FWake >= 0) {
            close(FWake);
        }
    }

    MMRESULT Start() override {
        std::lock_guard lock(FMutex);
        if (FQueue.Ended() != MMSYSERR_NOERROR) {
            return MMSYSERR_NOERROR;
        }
        const int err = snd_pcm_start(FPcm.get());
        if (err < 0 && err != -EBADFD) { // already running is fine
            return MMSYSERR_ERROR;
        }
        // Set under the lock, so that the thread's wait condition cannot miss the change between
        // its test and its sleep.
        FRunning = true;
        FChanged.notify_all();
        Interrupt();
        return MMSYSERR_NOERROR;
    }

    MMRESULT Reset() override {
        std::lock_guard lock(FMutex);
        FRunning = false;
        if (FQueue.Ended() == MMSYSERR_NOERROR) {
            // Dropping discards the frames not yet read and stops the PCM; preparing makes it
            // startable again. Without the second step the next snd_pcm_start would give -EBADFD,
            // which Start takes for already running.
            snd_pcm_drop(FPcm.get());
            snd_pcm_prepare(FPcm.get());
        }
        FQueue.CompleteAll(MMSYSERR_NOERROR);
        Interrupt();
        return MMSYSERR_NOERROR;
    }

private:
    // Adds one to the eventfd's counter, which stays readable until Run reads it. A wake-up sent
    // just before the thread enters poll is therefore not lost.
    void Interrupt() override {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = write(FWake, &one, sizeof one);
    }

    // Reads what the device has into the oldest queued buffer. Called with the lock held;
    // the device is non-blocking, so this never waits.
    void ReadAvailable() {
        while (FRunning && !FQueue.Empty()) {
            WAVEHDR* header = FQueue.Front();
            // Room in whole frames. With 4-byte frames and a buffer of 4410 bytes, an empty buffer
            // has room for 1102 frames, or 4408 bytes.
            const std::size_t room = (header->dwBufferLength - FQueue.Filled()) / FFrameBytes;
            if (room == 0) { // a length that is not whole frames: hand over what fits
                FQueue.CompleteFront(MMSYSERR_NOERROR);
                continue;
            }
            const snd_pcm_sframes_t got =
                snd_pcm_readi(FPcm.get(), header->lpData + FQueue.Filled(), room);
            if (got == -EAGAIN) {
                return;
            }
            if (got == -EPIPE || got == -ESTRPIPE) { // overrun or suspend: go on after a gap
                // The queue is left alone here, so a partly filled buffer keeps its samples and
                // those after the gap follow them directly. After an overrun, recovery leaves the
                // PCM prepared but stopped, hence the start below.
                if (snd_pcm_recover(FPcm.get(), static_cast<int>(got), 1) < 0) {
                    End(MMSYSERR_NODRIVER);
                    return;
                }
                snd_pcm_start(FPcm.get());
                continue;
            }
            if (got < 0) { // unplugged, or any other lasting failure
                End(MMSYSERR_NODRIVER);
                return;
            }
            FQueue.Fill(static_cast<std::size_t>(got) * FFrameBytes);
            // Full once another whole frame no longer fits: at 4408 of 4410 bytes with 4-byte
            // frames, 4412 exceeds the length and the buffer is handed over.
            if (FQueue.Filled() + FFrameBytes > header->dwBufferLength) {
                FQueue.CompleteFront(MMSYSERR_NOERROR);
            }
        }
    }

    void Run() override {
        const int count = snd_pcm_poll_descriptors_count(FPcm.get());
        // Slot 0 is for the eventfd; the PCM's own descriptors follow it.
        std::vector<pollfd> fds(static_cast<std::size_t>(std::max(count, 0)) + 1);
        for (;;) {
            {
                std::unique_lock lock(FMutex);
                FChanged.wait(lock, [this] { return FQuit || (FRunning && !FQueue.Empty()); });
                if (FQuit) {
                    return;
                }
                ReadAvailable();
                // The read may have used up the buffers or ended the input. Polling would then be
                // pointless, so the thread goes back to waiting on FChanged.
                if (!FRunning || FQueue.Empty()) {
                    continue;
                }
            }
            fds[0] = {FWake, POLLIN, 0};
            const int n =
                snd_pcm_poll_descriptors(FPcm.get(), fds.data() + 1, static_cast<unsigned>(count));
            // Done without the lock, so that Start and Reset can run meanwhile. The time-out of
            // 1000 ms makes the loop try a read again even if no descriptor reports anything.
            poll(fds.data(), static_cast<nfds_t>(n + 1), 1000);
            if ((fds[0].revents & POLLIN) != 0) {
                // Reading sets the counter back to zero; otherwise every later poll would return
                // at once.
                std::uint64_t value = 0;
                [[maybe_unused]] const auto r = read(FWake, &value, sizeof value);
            }
            unsigned short revents = 0;
            // ALSA has to translate the events, since a PCM's raw descriptors need not report them
            // directly. Plain readiness needs no action here, because the next pass reads anyway.
            snd_pcm_poll_descriptors_revents(FPcm.get(), fds.data() + 1, static_cast<unsigned>(n),
                                             &revents);
            if ((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                std::lock_guard lock(FMutex);
                if (FRunning && !FQuit) {
                    // Let the read name the failure: an overrun recovers, a lost device ends.
                    ReadAvailable();
                }
            }
        }
    }

    TPcmPtr FPcm;
    const std::uint32_t FFrameBytes;
    const int FWake;
};

TAlsaBackend::TAlsaBackend() {
    // The handler is global to the process, so it silences ALSA's messages for other users of the
    // library too.
    snd_lib_error_set_handler(&QuietAlsa);
}

TAlsaBackend::~TAlsaBackend() = default;

namespace {

// ALSA's "jack" device talks to a JACK server, and the JACK library prints its failure to
// find one on standard error. Probing it is pointless, and noisy, when no server runs; a
// running JACK server listens on sockets named jack_* in /dev/shm.
bool JackServerRunning() {
    std::error_code ec;
    // With the error code passed, a directory that cannot be opened gives an empty range, and the
    // answer is false.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
        if (entry.path().filename().string().rfind("jack_", 0) == 0 && entry.is_socket(ec)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Returns nothing when ALSA's hints cannot be read, as distinct from an empty list when no PCM
// opens for capture.
std::optional<std::vector<TCaptureDevice>> TAlsaBackend::ListDevices() {
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0) {
        return std::nullopt;
    }
    std::vector<TCaptureDevice> devices;
    for (void** hint = hints; *hint != nullptr; ++hint) {
        const std::string name = HintValue(*hint, "NAME");
        // ALSA gives no IOID for a PCM that works in both directions, so an empty value has to
        // pass the filter below.
        const std::string io = HintValue(*hint, "IOID");
        // "null" records endless zero bytes, which read as full scale in 8 bits: never an
        // input to offer.
        if (name.empty() || name == "null" || io == "Output" ||
            (name == "jack" && !JackServerRunning())) {
            continue;
        }
        snd_pcm_t* pcm = nullptr;
        // Opening is the test of whether the PCM can capture now; one that is busy or absent is
        // left out of the list.
        if (snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) == 0) {
            snd_pcm_close(pcm);
            devices.push_back({name, {}, 0});
        }
    }
    snd_device_name_free_hint(hints);
    return devices;
}

MMRESULT TAlsaBackend::OpenStream(HWAVEIN handle, const TCaptureDevice* device,
                                  const WAVEFORMATEX& f, QObject* target,
                                  std::unique_ptr<TCaptureStream>& stream) {
    const snd_pcm_format_t sampleFormat = f.wBitsPerSample == 8    ? SND_PCM_FORMAT_U8
                                          : f.wBitsPerSample == 16 ? SND_PCM_FORMAT_S16_LE
                                                                   : SND_PCM_FORMAT_UNKNOWN;
    // The block alignment must agree with the other fields, for example 2 channels * 16 bits / 8 =
    // 4, because the stream uses it as its frame size and divides by it. These checks also keep it
    // above zero.
    if (f.wFormatTag != WAVE_FORMAT_PCM || sampleFormat == SND_PCM_FORMAT_UNKNOWN ||
        f.nChannels == 0 || f.nSamplesPerSec == 0 ||
        f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) {
        return WAVERR_BADFORMAT;
    }
    const std::string name = device != nullptr ? device->Name : "default";
    snd_pcm_t* raw = nullptr;
    // Non-blocking: a busy device fails at once instead of holding the GUI thread.
    if (snd_pcm_open(&raw, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0) {
        return MMSYSERR_ALLOCATED;
    }
    // Owned from here on, so the early returns below close the device.
    TPcmPtr pcm(raw);
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    unsigned rate = f.nSamplesPerSec;
    // A tenth of a second per period and four periods in the buffer: at 44100 Hz, 4410 and 17640
    // frames. Rates below 10 still get a period of one frame.
    snd_pcm_uframes_t period = std::max<snd_pcm_uframes_t>(rate / 10, 1);
    snd_pcm_uframes_t buffer = period * 4;
    // The format, channels and rate must be met exactly, as the caller will read the samples in
    // that layout. The period and buffer sizes may be moved to the nearest the device supports.
    if (snd_pcm_hw_params_any(pcm.get(), hw) < 0 ||
        snd_pcm_hw_params_set_access(pcm.get(), hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm.get(), hw, sampleFormat) < 0 ||
        snd_pcm_hw_params_set_channels(pcm.get(), hw, f.nChannels) < 0 ||
        snd_pcm_hw_params_set_rate(pcm.get(), hw, rate, 0) < 0 ||
        snd_pcm_hw_params_set_period_size_near(pcm.get(), hw, &period, nullptr) < 0 ||
        snd_pcm_hw_params_set_buffer_size_near(pcm.get(), hw, &buffer) < 0 ||
        snd_pcm_hw_params(pcm.get(), hw) < 0 || snd_pcm_prepare(pcm.get()) < 0) {
        return WAVERR_BADFORMAT;
    }
    stream = std::make_unique<TStream>(handle, target, std::move(pcm), f.nBlockAlign);
    return MMSYSERR_NOERROR;
}

} // namespace orlavec
