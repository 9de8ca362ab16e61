#pragma once

#include "audio/StreamBackend.h"

#include <pulse/pulseaudio.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orlavec {

// Capture from a PulseAudio server (or PipeWire's pulse server) through libpulse's threaded
// main loop. Devices are the server's sources, monitors included, listed by description;
// WAVE_MAPPER is the server's default source. The main loop thread only fills queued
// buffers and posts notices.
class TPulseBackend final : public TCaptureBackend {
public:
    // An empty server means libpulse's usual choice (PULSE_SERVER, then the user's server).
    explicit TPulseBackend(std::string server = {});
    ~TPulseBackend() override;
    TPulseBackend(const TPulseBackend&) = delete;
    TPulseBackend& operator=(const TPulseBackend&) = delete;

    // True when a server answers. Never spawns one.
    bool Connect();

    unsigned GetNumDevs() override;
    MMRESULT GetDevCaps(int deviceId, WAVEINCAPSA* caps) override;
    MMRESULT Open(HWAVEIN* handle, int deviceId, const TWaveFormatBlock* format,
                  QObject* target) override;
    MMRESULT Prepare(HWAVEIN handle, WAVEHDR* header) override;
    MMRESULT AddBuffer(HWAVEIN handle, WAVEHDR* header) override;
    MMRESULT Start(HWAVEIN handle) override;
    MMRESULT Reset(HWAVEIN handle) override;
    MMRESULT Unprepare(HWAVEIN handle, WAVEHDR* header) override;
    MMRESULT Close(HWAVEIN handle) override;

private:
    struct TMainloopDeleter {
        void operator()(pa_threaded_mainloop* m) const;
    };
    struct TContextDeleter {
        void operator()(pa_context* c) const;
    };
    struct TStreamDeleter {
        void operator()(pa_stream* s) const;
    };
    using TStreamPtr = std::unique_ptr<pa_stream, TStreamDeleter>;

    struct TSource {
        std::uint32_t Index;
        std::string Name;
        std::string Description;
        std::uint8_t Channels;
    };

    struct TStream {
        TStream(TPulseBackend* owner, QObject* target) : Owner(owner), Queue(0, target) {}
        TPulseBackend* const Owner;
        TStreamPtr Stream;
        TBufferQueue Queue; // its handle stays 0 until the stream is ready
        std::uint32_t Fragment = 0;
        bool Closing = false;
    };

    class TLock;

    bool EnsureContext();
    void DropContext();
    template <class Done> bool Wait(Done done, int timeoutMs);
    bool RunOperation(pa_operation* op);
    bool ListSources();
    TStream* Find(HWAVEIN handle);
    void Consume(TStream& s, const std::uint8_t* data, std::size_t size);
    void EndStream(TStream& s, MMRESULT status);

    static void OnContextState(pa_context* c, void* userdata);
    static void OnStreamState(pa_stream* p, void* userdata);
    static void OnStreamRead(pa_stream* p, std::size_t nbytes, void* userdata);
    static void OnOperationState(pa_operation* op, void* userdata);

    std::string FServer;
    std::unique_ptr<pa_threaded_mainloop, TMainloopDeleter> FMainloop;
    std::unique_ptr<pa_context, TContextDeleter> FContext;
    std::vector<TSource> FSources;
    bool FSourcesListed = false;
    std::map<HWAVEIN, std::unique_ptr<TStream>> FStreams;
};

} // namespace orlavec
