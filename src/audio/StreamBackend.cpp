#include "audio/StreamBackend.h"

#include <algorithm>
#include <cstring>

namespace orlavec {

MMRESULT TBufferQueue::Add(WAVEHDR* header) {
    if ((header->dwFlags & WHDR_PREPARED) == 0) {
        return WAVERR_UNPREPARED;
    }
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    header->dwBytesRecorded = 0;
    // The add itself succeeds after the end of input; the failure travels in the notice, with 0
    // bytes recorded.
    if (FEnded != MMSYSERR_NOERROR) {
        Complete(header, 0, FEnded);
        return MMSYSERR_NOERROR;
    }
    FQueue.push_back(header);
    return MMSYSERR_NOERROR;
}

MMRESULT TBufferQueue::Unprepare(WAVEHDR* header) {
    MMRESULT result = MMSYSERR_NOERROR;
    const auto it = std::find(FQueue.begin(), FQueue.end(), header);
    if (it != FQueue.end()) {
        // FFilled belongs to the front buffer alone; kept, it would make the next buffer seem
        // partly filled.
        if (it == FQueue.begin()) {
            FFilled = 0;
        }
        FQueue.erase(it);
        header->dwFlags &= ~WHDR_INQUEUE;
        result = WAVERR_STILLPLAYING;
    }
    // Cleared in both cases, so the buffer must be prepared again before Add takes it.
    header->dwFlags &= ~WHDR_PREPARED;
    return result;
}

// Needs a non-empty queue, as front() on an empty deque is undefined.
void TBufferQueue::CompleteFront(MMRESULT status) {
    WAVEHDR* header = FQueue.front();
    FQueue.pop_front();
    const std::size_t bytes = FFilled;
    FFilled = 0;
    Complete(header, bytes, status);
}

void TBufferQueue::CompleteAll(MMRESULT status) {
    // With three buffers queued and 1000 bytes in the first, the notices report 1000, 0 and 0.
    std::size_t filled = FFilled;
    for (WAVEHDR* header : FQueue) {
        Complete(header, filled, status);
        filled = 0;
    }
    FQueue.clear();
    FFilled = 0;
}

void TBufferQueue::Complete(WAVEHDR* header, std::size_t bytes, MMRESULT status) {
    header->dwBytesRecorded = static_cast<std::uint32_t>(bytes);
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    Notify(header, status);
}

void TBufferQueue::Notify(WAVEHDR* header, MMRESULT status) {
    if (FSink != nullptr) {
        FSink->Deliver(FTarget, FHandle, header, status);
    } else {
        PostWaveInData(FTarget, FHandle, header, status);
    }
}

void TBufferQueue::End(MMRESULT status) {
    // Set before the notices go out, so a buffer added in answer to one comes straight back with
    // the same status.
    FEnded = status;
    if (FQueue.empty()) {
        Notify(nullptr, status);
    }
    CompleteAll(status);
}

MMRESULT PrepareBuffer(WAVEHDR* header) {
    if (header->lpData == nullptr || header->dwBufferLength == 0) {
        return MMSYSERR_INVALPARAM;
    }
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

TCaptureStream* TStreamBackend::Find(HWAVEIN handle) const {
    const auto it = FStreams.find(handle);
    return it == FStreams.end() ? nullptr : it->second.get();
}

const std::vector<TCaptureDevice>& TStreamBackend::Devices() {
    // A failed listing leaves FListed false, so the next use asks again; an empty list that was
    // obtained is kept.
    if (!FListed) {
        GetNumDevs();
    }
    return FDevices;
}

void TStreamBackend::ForgetDevices() {
    FDevices.clear();
    FListed = false;
}

unsigned TStreamBackend::GetNumDevs() {
    std::optional<std::vector<TCaptureDevice>> devices = ListDevices();
    FListed = devices.has_value();
    FDevices = devices ? std::move(*devices) : std::vector<TCaptureDevice>{};
    return static_cast<unsigned>(FDevices.size());
}

MMRESULT TStreamBackend::GetDevCaps(int deviceId, WAVEINCAPSA* caps) {
    const std::vector<TCaptureDevice>& devices = Devices();
    if (deviceId < 0 || static_cast<std::size_t>(deviceId) >= devices.size()) {
        return MMSYSERR_BADDEVICEID;
    }
    const TCaptureDevice& device = devices[static_cast<std::size_t>(deviceId)];
    std::memset(caps, 0, sizeof *caps);
    SetCapsName(*caps, device.Description.empty() ? device.Name : device.Description);
    caps->wChannels = device.Channels;
    return MMSYSERR_NOERROR;
}

TCaptureDevice TStreamBackend::GetDevice(int deviceId) {
    const std::vector<TCaptureDevice>& devices = Devices();
    if (deviceId < 0 || static_cast<std::size_t>(deviceId) >= devices.size()) {
        return {};
    }
    TCaptureDevice device = devices[static_cast<std::size_t>(deviceId)];
    if (device.Description.empty()) {
        device.Description = device.Name;
    }
    return device;
}

MMRESULT TStreamBackend::Open(HWAVEIN* handle, int deviceId, const TWaveFormatBlock* format,
                              QObject* target) {
    // Cleared before the device number is checked, so a bad number never reports the text of an
    // earlier failure.
    FOpenError.clear();
    // A copy: opening may find the list out of date and forget it.
    std::optional<TCaptureDevice> device;
    if (deviceId != WAVE_MAPPER) {
        const std::vector<TCaptureDevice>& devices = Devices();
        if (deviceId < 0 || static_cast<std::size_t>(deviceId) >= devices.size()) {
            return MMSYSERR_BADDEVICEID;
        }
        device = devices[static_cast<std::size_t>(deviceId)];
    }
    const HWAVEIN h = NewWaveInHandle();
    std::unique_ptr<TCaptureStream> stream;
    // For WAVE_MAPPER the device is still empty, and the null pointer asks for the system default.
    const MMRESULT result =
        OpenStream(h, device ? &*device : nullptr, format->Format, target, stream);
    if (result != MMSYSERR_NOERROR) {
        return result;
    }
    // A stream must exist before its handle is given out; success without one counts as a failure.
    if (!stream) {
        return MMSYSERR_ERROR;
    }
    FStreams.emplace(h, std::move(stream));
    *handle = h;
    return MMSYSERR_NOERROR;
}

MMRESULT TStreamBackend::Prepare(HWAVEIN handle, WAVEHDR* header) {
    return Find(handle) == nullptr ? MMSYSERR_INVALHANDLE : PrepareBuffer(header);
}

MMRESULT TStreamBackend::AddBuffer(HWAVEIN handle, WAVEHDR* header) {
    TCaptureStream* s = Find(handle);
    return s == nullptr ? MMSYSERR_INVALHANDLE : s->AddBuffer(header);
}

MMRESULT TStreamBackend::Start(HWAVEIN handle) {
    TCaptureStream* s = Find(handle);
    return s == nullptr ? MMSYSERR_INVALHANDLE : s->Start();
}

MMRESULT TStreamBackend::Reset(HWAVEIN handle) {
    TCaptureStream* s = Find(handle);
    return s == nullptr ? MMSYSERR_INVALHANDLE : s->Reset();
}

MMRESULT TStreamBackend::Unprepare(HWAVEIN handle, WAVEHDR* header) {
    TCaptureStream* s = Find(handle);
    return s == nullptr ? MMSYSERR_INVALHANDLE : s->Unprepare(header);
}

MMRESULT TStreamBackend::Close(HWAVEIN handle) {
    // Erasing destroys the stream, which closes the device; closing the same handle again finds
    // nothing and gives MMSYSERR_INVALHANDLE.
    return FStreams.erase(handle) == 1 ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

} // namespace orlavec
