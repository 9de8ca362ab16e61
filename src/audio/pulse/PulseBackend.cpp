#include "audio/pulse/PulseBackend.h"

#include <algorithm>
#include <cstring>

namespace orlavec {

namespace {

constexpr int kTimeoutMs = 5000; // no server call may hold the GUI thread longer

} // namespace

class TPulseBackend::TLock {
public:
    explicit TLock(pa_threaded_mainloop* m) : FMainloop(m) { pa_threaded_mainloop_lock(m); }
    ~TLock() { pa_threaded_mainloop_unlock(FMainloop); }
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

private:
    pa_threaded_mainloop* FMainloop;
};

void TPulseBackend::TMainloopDeleter::operator()(pa_threaded_mainloop* m) const {
    pa_threaded_mainloop_stop(m);
    pa_threaded_mainloop_free(m);
}

void TPulseBackend::TContextDeleter::operator()(pa_context* c) const {
    pa_context_set_state_callback(c, nullptr, nullptr);
    pa_context_disconnect(c);
    pa_context_unref(c);
}

void TPulseBackend::TStreamDeleter::operator()(pa_stream* s) const {
    pa_stream_set_state_callback(s, nullptr, nullptr);
    pa_stream_set_read_callback(s, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(s))) {
        pa_stream_disconnect(s);
    }
    pa_stream_unref(s);
}

TPulseBackend::TPulseBackend(std::string server)
    : FServer(std::move(server)), FMainloop(pa_threaded_mainloop_new()) {
    pa_threaded_mainloop_set_name(FMainloop.get(), "orlavec-pulse");
    pa_threaded_mainloop_start(FMainloop.get());
}

TPulseBackend::~TPulseBackend() {
    {
        TLock lock(FMainloop.get());
        FStreams.clear();
        FContext.reset();
    }
    FMainloop.reset();
}

// The wait ends when done() holds, or at the timeout. Called with the lock held; every
// callback that can change what done() looks at signals the main loop.
template <class Done> bool TPulseBackend::Wait(Done done, int timeoutMs) {
    if (done()) {
        return true;
    }
    struct TTimeout {
        pa_threaded_mainloop* Mainloop;
        bool Expired;
    } timeout{FMainloop.get(), false};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(FMainloop.get());
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(timeoutMs) * PA_USEC_PER_MSEC);
    pa_time_event* event = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            auto* t = static_cast<TTimeout*>(userdata);
            t->Expired = true;
            pa_threaded_mainloop_signal(t->Mainloop, 0);
        },
        &timeout);
    while (!done() && !timeout.Expired) {
        pa_threaded_mainloop_wait(FMainloop.get());
    }
    api->time_free(event);
    return done();
}

void TPulseBackend::OnOperationState(pa_operation*, void* userdata) {
    pa_threaded_mainloop_signal(static_cast<TPulseBackend*>(userdata)->FMainloop.get(), 0);
}

bool TPulseBackend::RunOperation(pa_operation* op) {
    if (op == nullptr) {
        return false;
    }
    pa_operation_set_state_callback(op, &TPulseBackend::OnOperationState, this);
    Wait([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, kTimeoutMs);
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    if (!done) {
        pa_operation_cancel(op);
    }
    pa_operation_set_state_callback(op, nullptr, nullptr);
    pa_operation_unref(op);
    return done;
}

void TPulseBackend::OnContextState(pa_context* c, void* userdata) {
    auto* self = static_cast<TPulseBackend*>(userdata);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c))) {
        for (auto& [handle, stream] : self->FStreams) {
            self->EndStream(*stream, MMSYSERR_NODRIVER);
        }
    }
    pa_threaded_mainloop_signal(self->FMainloop.get(), 0);
}

void TPulseBackend::DropContext() {
    FContext.reset();
    FSources.clear();
    FSourcesListed = false;
}

bool TPulseBackend::EnsureContext() {
    if (FContext && !PA_CONTEXT_IS_GOOD(pa_context_get_state(FContext.get()))) {
        DropContext(); // the server went away: try again from scratch
    }
    if (!FContext) {
        FContext.reset(pa_context_new(pa_threaded_mainloop_get_api(FMainloop.get()), "Orlavec"));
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
    if (pa_context_get_state(c) != PA_CONTEXT_READY) {
        DropContext();
        return false;
    }
    return true;
}

bool TPulseBackend::Connect() {
    TLock lock(FMainloop.get());
    return EnsureContext();
}

bool TPulseBackend::ListSources() {
    FSources.clear();
    FSourcesListed = false;
    if (!EnsureContext()) {
        return false;
    }
    std::vector<TSource> sources;
    pa_operation* op = pa_context_get_source_info_list(
        FContext.get(),
        [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
            if (eol == 0 && info != nullptr) {
                static_cast<std::vector<TSource>*>(userdata)->push_back(
                    {info->index, info->name != nullptr ? info->name : "",
                     info->description != nullptr ? info->description : "",
                     info->sample_spec.channels});
            }
        },
        &sources);
    if (!RunOperation(op)) {
        return false;
    }
    std::sort(sources.begin(), sources.end(),
              [](const TSource& a, const TSource& b) { return a.Index < b.Index; });
    FSources = std::move(sources);
    FSourcesListed = true;
    return true;
}

unsigned TPulseBackend::GetNumDevs() {
    TLock lock(FMainloop.get());
    ListSources();
    return static_cast<unsigned>(FSources.size());
}

MMRESULT TPulseBackend::GetDevCaps(int deviceId, WAVEINCAPSA* caps) {
    TLock lock(FMainloop.get());
    if (!FSourcesListed) {
        ListSources();
    }
    if (deviceId < 0 || static_cast<std::size_t>(deviceId) >= FSources.size()) {
        return MMSYSERR_BADDEVICEID;
    }
    const TSource& source = FSources[static_cast<std::size_t>(deviceId)];
    std::memset(caps, 0, sizeof *caps);
    SetCapsName(*caps, source.Description.empty() ? source.Name : source.Description);
    caps->wChannels = source.Channels;
    return MMSYSERR_NOERROR;
}

TPulseBackend::TStream* TPulseBackend::Find(HWAVEIN handle) {
    const auto it = FStreams.find(handle);
    return it == FStreams.end() ? nullptr : it->second.get();
}

void TPulseBackend::OnStreamState(pa_stream* p, void* userdata) {
    auto* s = static_cast<TStream*>(userdata);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(p))) {
        // The source was removed, or the server went away.
        s->Owner->EndStream(*s, MMSYSERR_NODRIVER);
    }
    pa_threaded_mainloop_signal(s->Owner->FMainloop.get(), 0);
}

void TPulseBackend::OnStreamRead(pa_stream* p, std::size_t, void* userdata) {
    auto* s = static_cast<TStream*>(userdata);
    while (pa_stream_readable_size(p) > 0) {
        const void* data = nullptr;
        std::size_t size = 0;
        if (pa_stream_peek(p, &data, &size) < 0 || size == 0) {
            return;
        }
        if (data != nullptr) { // a null pointer is a hole: nothing was recorded there
            s->Owner->Consume(*s, static_cast<const std::uint8_t*>(data), size);
        }
        pa_stream_drop(p);
    }
}

void TPulseBackend::Consume(TStream& s, const std::uint8_t* data, std::size_t size) {
    while (size > 0 && !s.Queue.Empty()) {
        WAVEHDR* header = s.Queue.Front();
        const std::size_t filled = s.Queue.Filled();
        const std::size_t n = std::min<std::size_t>(size, header->dwBufferLength - filled);
        std::memcpy(header->lpData + filled, data, n);
        s.Queue.Fill(n);
        data += n;
        size -= n;
        if (s.Queue.Filled() == header->dwBufferLength) {
            s.Queue.CompleteFront(MMSYSERR_NOERROR);
        }
    }
    // With no buffer queued the sound is lost, as with any capture device.
}

void TPulseBackend::EndStream(TStream& s, MMRESULT status) {
    if (s.Queue.Ended() != MMSYSERR_NOERROR || s.Closing || s.Queue.Handle() == 0) {
        return;
    }
    s.Queue.End(status);
}

MMRESULT TPulseBackend::Open(HWAVEIN* handle, int deviceId, const TWaveFormatBlock* format,
                             QObject* target) {
    const WAVEFORMATEX& f = format->Format;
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

    TLock lock(FMainloop.get());
    if (!EnsureContext()) {
        return MMSYSERR_NODRIVER;
    }
    const char* device = nullptr; // the server's default source
    if (deviceId != WAVE_MAPPER) {
        if (!FSourcesListed) {
            ListSources();
        }
        if (deviceId < 0 || static_cast<std::size_t>(deviceId) >= FSources.size()) {
            return MMSYSERR_BADDEVICEID;
        }
        device = FSources[static_cast<std::size_t>(deviceId)].Name.c_str();
    }

    auto s = std::make_unique<TStream>(this, target);
    s->Stream.reset(pa_stream_new(FContext.get(), "Orlavec capture", &spec, nullptr));
    if (!s->Stream) {
        return MMSYSERR_ERROR;
    }
    pa_stream_set_state_callback(s->Stream.get(), &TPulseBackend::OnStreamState, s.get());
    pa_stream_set_read_callback(s->Stream.get(), &TPulseBackend::OnStreamRead, s.get());

    // Without a fragment size of one buffer the server hands data over in bursts of
    // seconds. Start sets it again once the real buffer length is known.
    const std::uint32_t frame = f.nBlockAlign;
    s->Fragment = std::max<std::uint32_t>(f.nAvgBytesPerSec / 10 / frame, 1) * frame;
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = s->Fragment;
    // A source chosen by the user is that source or nothing: when it goes away the capture
    // ends, rather than going on from whatever the server falls back to. The default
    // source may follow the server's choice.
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (device != nullptr) {
        flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
    }
    if (pa_stream_connect_record(s->Stream.get(), device, &attr, flags) < 0) {
        return MMSYSERR_NODRIVER;
    }
    pa_stream* p = s->Stream.get();
    Wait(
        [p] {
            const pa_stream_state_t st = pa_stream_get_state(p);
            return st == PA_STREAM_READY || !PA_STREAM_IS_GOOD(st);
        },
        kTimeoutMs);
    if (pa_stream_get_state(p) != PA_STREAM_READY) {
        return MMSYSERR_NODRIVER;
    }
    const HWAVEIN h = NewWaveInHandle();
    s->Queue.SetHandle(h);
    *handle = h;
    FStreams.emplace(h, std::move(s));
    return MMSYSERR_NOERROR;
}

MMRESULT TPulseBackend::Prepare(HWAVEIN handle, WAVEHDR* header) {
    TLock lock(FMainloop.get());
    return Find(handle) == nullptr ? MMSYSERR_INVALHANDLE : PrepareBuffer(header);
}

MMRESULT TPulseBackend::AddBuffer(HWAVEIN handle, WAVEHDR* header) {
    TLock lock(FMainloop.get());
    TStream* s = Find(handle);
    if (s == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    // Unlike the threaded back ends, this one refuses a buffer queued twice; an unprepared
    // buffer is still refused first.
    if ((header->dwFlags & WHDR_PREPARED) != 0 && (header->dwFlags & WHDR_INQUEUE) != 0) {
        return WAVERR_STILLPLAYING;
    }
    return s->Queue.Add(header);
}

MMRESULT TPulseBackend::Start(HWAVEIN handle) {
    TLock lock(FMainloop.get());
    TStream* s = Find(handle);
    if (s == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    if (s->Queue.Ended() != MMSYSERR_NOERROR) {
        return MMSYSERR_NOERROR; // its end is on its way to the component
    }
    pa_stream* p = s->Stream.get();
    if (!s->Queue.Empty() && s->Queue.Front()->dwBufferLength != s->Fragment) {
        s->Fragment = s->Queue.Front()->dwBufferLength;
        pa_buffer_attr attr = *pa_stream_get_buffer_attr(p);
        attr.fragsize = s->Fragment;
        RunOperation(pa_stream_set_buffer_attr(p, &attr, nullptr, nullptr));
    }
    if (!RunOperation(pa_stream_cork(p, 0, nullptr, nullptr))) {
        return s->Queue.Ended() != MMSYSERR_NOERROR ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT TPulseBackend::Reset(HWAVEIN handle) {
    TLock lock(FMainloop.get());
    TStream* s = Find(handle);
    if (s == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    MMRESULT result = MMSYSERR_NOERROR;
    pa_stream* p = s->Stream.get();
    if (s->Queue.Ended() == MMSYSERR_NOERROR && pa_stream_get_state(p) == PA_STREAM_READY) {
        if (!RunOperation(pa_stream_cork(p, 1, nullptr, nullptr)) ||
            !RunOperation(pa_stream_flush(p, nullptr, nullptr))) {
            if (s->Queue.Ended() == MMSYSERR_NOERROR) {
                result = MMSYSERR_ERROR;
            }
        }
    }
    s->Queue.CompleteAll(MMSYSERR_NOERROR);
    return result;
}

MMRESULT TPulseBackend::Unprepare(HWAVEIN handle, WAVEHDR* header) {
    TLock lock(FMainloop.get());
    TStream* s = Find(handle);
    if (s == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    return s->Queue.Unprepare(header);
}

MMRESULT TPulseBackend::Close(HWAVEIN handle) {
    TLock lock(FMainloop.get());
    TStream* s = Find(handle);
    if (s == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    s->Closing = true;
    FStreams.erase(handle);
    return MMSYSERR_NOERROR;
}

} // namespace orlavec
