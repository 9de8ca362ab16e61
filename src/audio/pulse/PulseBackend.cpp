#include "audio/pulse/PulseBackend.h"

#include <QObject>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace orlavec {

namespace {

constexpr int kTimeoutMs = 5000; // no server call may hold the GUI thread longer

struct TStreamDeleter {
    void operator()(pa_stream* s) const {
        pa_stream_set_state_callback(s, nullptr, nullptr);
        pa_stream_set_read_callback(s, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(s))) {
            pa_stream_disconnect(s);
        }
        pa_stream_unref(s);
    }
};
using TStreamPtr = std::unique_ptr<pa_stream, TStreamDeleter>;

} // namespace

void TPulseBackend::TContextDeleter::operator()(pa_context* c) const {
    pa_context_set_state_callback(c, nullptr, nullptr);
    pa_context_set_subscribe_callback(c, nullptr, nullptr);
    pa_context_disconnect(c);
    pa_context_unref(c);
}

TPulseBackend::TPulseBackend(std::string server)
    : FServer(std::move(server)), FLoop(std::make_unique<TPulseLoop>()) {}

TPulseBackend::~TPulseBackend() {
    CloseAllStreams(); // they use the main loop
    FContext.reset();
    FLoop.reset();
}

// The wait ends when done() holds, or at the timeout; the main loop runs meanwhile, and
// nothing else of this thread.
template <class Done> bool TPulseBackend::Wait(Done done, int timeoutMs) {
    return FLoop->RunUntil(done, std::chrono::milliseconds(timeoutMs));
}

bool TPulseBackend::RunOperation(pa_operation* op) {
    if (op == nullptr) {
        return false;
    }
    FNotAnswering =
        !Wait([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, kTimeoutMs);
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    if (!done) {
        pa_operation_cancel(op);
    }
    pa_operation_unref(op);
    return done;
}

// When the context fails, libpulse fails each of its streams next: they end themselves.
void TPulseBackend::OnContextState(pa_context* c, void* userdata) {
    auto* self = static_cast<TPulseBackend*>(userdata);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)) && self->FSubscribed) {
        self->PostDevicesChanged(); // the server's sources went with it
    }
}

void TPulseBackend::OnSubscription(pa_context*, pa_subscription_event_type_t type, std::uint32_t,
                                   void* userdata) {
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // A source's changes (volume, state) leave the list as it is.
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER ||
        (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind != PA_SUBSCRIPTION_EVENT_CHANGE)) {
        static_cast<TPulseBackend*>(userdata)->PostDevicesChanged();
    }
}

void TPulseBackend::PostDevicesChanged() {
    // One notice at a time: a burst of events is one change for whoever lists again.
    if (FChangePosted.exchange(true)) {
        return;
    }
    QMetaObject::invokeMethod(
        FLoop.get(),
        [this] {
            FChangePosted = false;
            if (FOnDevicesChanged) {
                FOnDevicesChanged();
            }
        },
        Qt::QueuedConnection);
}

void TPulseBackend::WatchDevices(std::function<void()> changed) {
    FOnDevicesChanged = std::move(changed);
}

void TPulseBackend::WatchSound(std::function<void()> heard) {
    FLoop->SetOnHeard(std::move(heard));
}

void TPulseBackend::DropContext() {
    FContext.reset();
    FSubscribed = false;
    ForgetDevices();
}

bool TPulseBackend::EnsureContext() {
    if (FContext && !PA_CONTEXT_IS_GOOD(pa_context_get_state(FContext.get()))) {
        DropContext(); // the server went away: try again from scratch
    }
    if (!FContext) {
        FContext.reset(pa_context_new(FLoop->Api(), "Orlavec"));
        if (!FContext) {
            return false;
        }
        pa_context_set_state_callback(FContext.get(), &TPulseBackend::OnContextState, this);
        if (pa_context_connect(FContext.get(), FServer.empty() ? nullptr : FServer.c_str(),
                               PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            DropContext();
            return false;
        }
    }
    pa_context* c = FContext.get();
    Wait(
        [c] {
            const pa_context_state_t s = pa_context_get_state(c);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        },
        kTimeoutMs);
    const pa_context_state_t state = pa_context_get_state(c);
    // Still connecting after the whole wait: the server exists (its socket took the
    // connection) but does not answer. A refused connection fails at once instead.
    FNotAnswering = state != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state);
    if (state != PA_CONTEXT_READY) {
        DropContext();
        return false;
    }
    if (!FSubscribed) {
        // Asked once per connection; no one waits for the answer.
        FSubscribed = true;
        pa_context_set_subscribe_callback(c, &TPulseBackend::OnSubscription, this);
        pa_operation* op =
            pa_context_subscribe(c,
                                 static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE |
                                                                     PA_SUBSCRIPTION_MASK_SERVER),
                                 nullptr, nullptr);
        if (op != nullptr) {
            pa_operation_unref(op);
        }
    }
    return true;
}

bool TPulseBackend::Connect() {
    return EnsureContext();
}

std::string TPulseBackend::UnavailableText() const {
    return FNotAnswering ? "The sound server does not answer; is it stopped or hung?" : "";
}

std::optional<std::vector<TCaptureDevice>> TPulseBackend::ListDevices() {
    if (!EnsureContext()) {
        return std::nullopt;
    }
    struct TSource {
        std::uint32_t Index;
        TCaptureDevice Device;
    };
    std::vector<TSource> sources;
    pa_operation* op = pa_context_get_source_info_list(
        FContext.get(),
        [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
            if (eol == 0 && info != nullptr) {
                static_cast<std::vector<TSource>*>(userdata)->push_back(
                    {info->index,
                     {info->name != nullptr ? info->name : "",
                      info->description != nullptr ? info->description : "",
                      info->sample_spec.channels}});
            }
        },
        &sources);
    if (!RunOperation(op)) {
        return std::nullopt;
    }
    std::sort(sources.begin(), sources.end(),
              [](const TSource& a, const TSource& b) { return a.Index < b.Index; });
    std::vector<TCaptureDevice> devices;
    for (TSource& source : sources) {
        devices.push_back(std::move(source.Device));
    }
    return devices;
}

// One recording stream. Its calls, and libpulse's callbacks, come on the component's thread.
class TPulseBackend::TStream final : public TCaptureStream {
public:
    TStream(TPulseBackend& owner, HWAVEIN handle, QObject* target)
        : FOwner(owner), FQueue(handle, target, owner.FLoop.get()) {}

    ~TStream() override {
        FClosing = true;
        FStream.reset();
    }

    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Connects to the source (null: the default one) and waits until the stream is ready.
    MMRESULT Connect(const char* device, const pa_sample_spec& spec, const WAVEFORMATEX& format) {
        FStream.reset(pa_stream_new(FOwner.FContext.get(), "Orlavec capture", &spec, nullptr));
        if (!FStream) {
            return MMSYSERR_ERROR;
        }
        pa_stream_set_state_callback(FStream.get(), &TStream::OnStreamState, this);
        pa_stream_set_read_callback(FStream.get(), &TStream::OnStreamRead, this);

        // Without a fragment size of one buffer the server hands data over in bursts of
        // seconds. Start sets it again once the real buffer length is known.
        const std::uint32_t frame = format.nBlockAlign;
        FFragment = std::max<std::uint32_t>(format.nAvgBytesPerSec / 10 / frame, 1) * frame;
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(-1);
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = FFragment;
        // A source chosen by the user is that source or nothing: when it goes away the
        // capture ends, rather than going on from whatever the server falls back to. The
        // default source may follow the server's choice.
        auto flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
        if (device != nullptr) {
            flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
        }
        if (pa_stream_connect_record(FStream.get(), device, &attr, flags) < 0) {
            return MMSYSERR_NODRIVER;
        }
        pa_stream* p = FStream.get();
        FOwner.Wait(
            [p] {
                const pa_stream_state_t st = pa_stream_get_state(p);
                return st == PA_STREAM_READY || !PA_STREAM_IS_GOOD(st);
            },
            kTimeoutMs);
        if (pa_stream_get_state(p) != PA_STREAM_READY) {
            return MMSYSERR_NODRIVER;
        }
        FReady = true;
        return MMSYSERR_NOERROR;
    }

    MMRESULT AddBuffer(WAVEHDR* header) override {
        // Unlike the threaded streams, this one refuses a buffer queued twice; an unprepared
        // buffer is still refused first.
        if ((header->dwFlags & WHDR_PREPARED) != 0 && (header->dwFlags & WHDR_INQUEUE) != 0) {
            return WAVERR_STILLPLAYING;
        }
        return FQueue.Add(header);
    }

    MMRESULT Start() override {
        if (FQueue.Ended() != MMSYSERR_NOERROR) {
            return MMSYSERR_NOERROR; // its end is on its way to the component
        }
        pa_stream* p = FStream.get();
        if (!FQueue.Empty() && FQueue.Front()->dwBufferLength != FFragment) {
            FFragment = FQueue.Front()->dwBufferLength;
            pa_buffer_attr attr = *pa_stream_get_buffer_attr(p);
            attr.fragsize = FFragment;
            FOwner.RunOperation(pa_stream_set_buffer_attr(p, &attr, nullptr, nullptr));
        }
        if (!FOwner.RunOperation(pa_stream_cork(p, 0, nullptr, nullptr))) {
            return FQueue.Ended() != MMSYSERR_NOERROR ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
        }
        return MMSYSERR_NOERROR;
    }

    MMRESULT Reset() override {
        MMRESULT result = MMSYSERR_NOERROR;
        pa_stream* p = FStream.get();
        if (FQueue.Ended() == MMSYSERR_NOERROR && pa_stream_get_state(p) == PA_STREAM_READY) {
            if (!FOwner.RunOperation(pa_stream_cork(p, 1, nullptr, nullptr)) ||
                !FOwner.RunOperation(pa_stream_flush(p, nullptr, nullptr))) {
                if (FQueue.Ended() == MMSYSERR_NOERROR) {
                    result = MMSYSERR_ERROR;
                }
            }
        }
        FQueue.CompleteAll(MMSYSERR_NOERROR);
        return result;
    }

    MMRESULT Unprepare(WAVEHDR* header) override { return FQueue.Unprepare(header); }

private:
    static void OnStreamState(pa_stream* p, void* userdata) {
        auto* s = static_cast<TStream*>(userdata);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(p))) {
            // The source was removed, or the server went away.
            s->End(MMSYSERR_NODRIVER);
        }
    }

    static void OnStreamRead(pa_stream* p, std::size_t, void* userdata) {
        auto* s = static_cast<TStream*>(userdata);
        while (pa_stream_readable_size(p) > 0) {
            const void* data = nullptr;
            std::size_t size = 0;
            if (pa_stream_peek(p, &data, &size) < 0 || size == 0) {
                return;
            }
            if (data != nullptr) { // a null pointer is a hole: nothing was recorded there
                s->Consume(static_cast<const std::uint8_t*>(data), size);
            }
            pa_stream_drop(p);
            s->FOwner.FLoop->Heard();
        }
    }

    void Consume(const std::uint8_t* data, std::size_t size) {
        while (size > 0 && !FQueue.Empty()) {
            WAVEHDR* header = FQueue.Front();
            const std::size_t filled = FQueue.Filled();
            const std::size_t n = std::min<std::size_t>(size, header->dwBufferLength - filled);
            std::memcpy(header->lpData + filled, data, n);
            FQueue.Fill(n);
            data += n;
            size -= n;
            if (FQueue.Filled() == header->dwBufferLength) {
                FQueue.CompleteFront(MMSYSERR_NOERROR);
            }
        }
        // With no buffer queued the sound is lost, as with any capture device.
    }

    // Only a stream the component knows of tells of its end.
    void End(MMRESULT status) {
        if (FQueue.Ended() != MMSYSERR_NOERROR || FClosing || !FReady) {
            return;
        }
        FQueue.End(status);
    }

    TPulseBackend& FOwner;
    TStreamPtr FStream;
    TBufferQueue FQueue;
    std::uint32_t FFragment = 0;
    bool FReady = false;
    bool FClosing = false;
};

MMRESULT TPulseBackend::OpenStream(HWAVEIN handle, const TCaptureDevice* device,
                                   const WAVEFORMATEX& f, QObject* target,
                                   std::unique_ptr<TCaptureStream>& stream) {
    pa_sample_spec spec{};
    spec.format = f.wBitsPerSample == 8    ? PA_SAMPLE_U8
                  : f.wBitsPerSample == 16 ? PA_SAMPLE_S16LE
                                           : PA_SAMPLE_INVALID;
    spec.rate = f.nSamplesPerSec;
    spec.channels = static_cast<std::uint8_t>(std::min<unsigned>(f.nChannels, 255));
    if (f.wFormatTag != WAVE_FORMAT_PCM || f.nChannels == 0 || f.nChannels > PA_CHANNELS_MAX ||
        pa_sample_spec_valid(&spec) == 0 || f.nBlockAlign != pa_frame_size(&spec)) {
        return WAVERR_BADFORMAT;
    }

    if (!EnsureContext()) {
        return MMSYSERR_NODRIVER;
    }
    auto s = std::make_unique<TStream>(*this, handle, target);
    const MMRESULT result = s->Connect(device != nullptr ? device->Name.c_str() : nullptr, spec, f);
    if (result == MMSYSERR_NOERROR) {
        stream = std::move(s);
    }
    return result;
}

} // namespace orlavec
