#pragma once

#include "audio/StreamBackend.h"
#include "audio/pulse/PulseLoop.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace orlavec {

// Capture from a PulseAudio server (or PipeWire's pulse server). Devices are the server's
// sources, monitors included, listed by description; WAVE_MAPPER is the server's default
// source. libpulse runs in the event loop of the thread that creates the back end (the
// component's): its callbacks fill the queued buffers, and the loop hands the notices over
// once they have returned. The server tells of sources that come and go; the back end connects
// again, when asked, after the server went away.
class TPulseBackend final : public TStreamBackend {
public:
    // An empty server means libpulse's usual choice (PULSE_SERVER, then the user's server).
    explicit TPulseBackend(std::string server = {});
    ~TPulseBackend() override;
    TPulseBackend(const TPulseBackend&) = delete;
    TPulseBackend& operator=(const TPulseBackend&) = delete;

    // True when a server answers. Never spawns one.
    bool Connect();
    // True when the last call found a server that took the connection but did not answer in
    // time (hung, or stopped): there is a server, so no other way to the sound is tried.
    bool NotAnswering() const { return FNotAnswering; }
    std::string UnavailableText() const override;

    void WatchDevices(std::function<void()> changed) override;
    void WatchSound(std::function<void()> heard) override;

    class TStream;

protected:
    std::optional<std::vector<TCaptureDevice>> ListDevices() override;
    MMRESULT OpenStream(HWAVEIN handle, const TCaptureDevice* device, const WAVEFORMATEX& format,
                        QObject* target, std::unique_ptr<TCaptureStream>& stream) override;

private:
    struct TContextDeleter {
        void operator()(pa_context* c) const;
    };

    bool EnsureContext();
    void DropContext();
    template <class Done> bool Wait(Done done, int timeoutMs);
    bool RunOperation(pa_operation* op);

    // Called in the main loop's callbacks; the watcher hears of it once they have returned.
    void PostDevicesChanged();

    static void OnContextState(pa_context* c, void* userdata);
    static void OnSubscription(pa_context* c, pa_subscription_event_type_t type,
                               std::uint32_t index, void* userdata);

    std::string FServer;
    std::function<void()> FOnDevicesChanged;
    std::atomic<bool> FChangePosted{false};
    bool FSubscribed = false; // on the present context
    std::unique_ptr<TPulseLoop> FLoop;
    std::unique_ptr<pa_context, TContextDeleter> FContext;
    bool FNotAnswering = false;
};

} // namespace orlavec
