// TFakeBackend: a capture back end driven by the tests, for faults real devices cannot produce on
// demand.
#include "FakeBackend.h"

#include <algorithm>
#include <cstring>

namespace orlavec {

namespace {

// These names are what a test finds in Calls. The "?" is reached only by a value outside the
// enumeration.
const char* OpName(TFakeOp op) {
    switch (op) {
    case TFakeOp::Open:
        return "Open";
    case TFakeOp::Prepare:
        return "Prepare";
    case TFakeOp::AddBuffer:
        return "AddBuffer";
    case TFakeOp::Start:
        return "Start";
    case TFakeOp::Reset:
        return "Reset";
    case TFakeOp::Unprepare:
        return "Unprepare";
    case TFakeOp::Close:
        return "Close";
    }
    return "?";
}

} // namespace

// Calls are counted from 1 for each operation, and reopening does not restart the count. With nth
// 2, the first call passes and the second fails; andAfter makes the third and later ones fail as
// well. Rules for one operation add up.
void TFakeBackend::FailCall(TFakeOp op, int nth, bool andAfter, MMRESULT code) {
    FFailures[op].push_back({nth, andAfter, code});
}

int TFakeBackend::CallCount(TFakeOp op) const {
    // A lookup with find, because operator[] would insert an entry and cannot be used in a const
    // method.
    const auto it = FCounts.find(op);
    return it == FCounts.end() ? 0 : it->second;
}

// Every scripted operation passes through here first, so a call is logged and counted even if it
// then fails. Calls and CallHeaders grow together and share an index, with null where no header is
// involved. The first matching rule decides the code.
MMRESULT TFakeBackend::Enter(TFakeOp op, const WAVEHDR* header) {
    Calls.emplace_back(OpName(op));
    CallHeaders.push_back(header);
    const int n = ++FCounts[op];
    for (const TFailure& f : FFailures[op]) {
        if (n == f.Nth || (f.AndAfter && n > f.Nth)) {
            return f.Code;
        }
    }
    return MMSYSERR_NOERROR;
}

MMRESULT TFakeBackend::CheckHandle(HWAVEIN handle) const {
    // FHandle is 0 while nothing is open, so without the first test a zero handle would pass as
    // valid then.
    return handle != 0 && handle == FHandle ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

// Compares addresses only, and a header that is not queued changes nothing.
void TFakeBackend::Forget(const WAVEHDR* header) {
    FQueue.erase(std::remove(FQueue.begin(), FQueue.end(), header), FQueue.end());
}

unsigned TFakeBackend::GetNumDevs() {
    return static_cast<unsigned>(Devices.size());
}

// Does not go through Enter, so these queries are not logged and cannot be made to fail by
// FailCall.
MMRESULT TFakeBackend::GetDevCaps(int deviceId, WAVEINCAPSA* caps) {
    if (deviceId < 0 || static_cast<std::size_t>(deviceId) >= Devices.size()) {
        return MMSYSERR_BADDEVICEID;
    }
    std::memset(caps, 0, sizeof *caps);
    // Raw copy: a name may use all 32 bytes or carry its own NUL.
    const std::string& name = Devices[static_cast<std::size_t>(deviceId)];
    // A shorter name is ended by the zeros set above, one that fills the field has no terminator,
    // and a longer one is cut.
    std::memcpy(caps->szPname, name.data(), std::min(name.size(), sizeof caps->szPname));
    return MMSYSERR_NOERROR;
}

MMRESULT TFakeBackend::Open(HWAVEIN* handle, int deviceId, const TWaveFormatBlock* format,
                            QObject* target) {
    // Recorded before any check, so a test can see which device was asked for even when opening
    // fails.
    LastOpenDevice = deviceId;
    if (const MMRESULT r = Enter(TFakeOp::Open, nullptr); r != MMSYSERR_NOERROR) {
        return r;
    }
    // WAVE_MAPPER is a special value, not an index, and is accepted even with an empty device
    // list.
    if (deviceId != WAVE_MAPPER &&
        (deviceId < 0 || static_cast<std::size_t>(deviceId) >= Devices.size())) {
        return MMSYSERR_BADDEVICEID;
    }
    if (format->Format.wFormatTag != WAVE_FORMAT_PCM) {
        return WAVERR_BADFORMAT;
    }
    if (FHandle != 0) {
        return MMSYSERR_ALLOCATED;
    }
    FHandle = NewWaveInHandle();
    FTarget = target;
    // Reopening is what clears an end of input. Reset and Close leave it set.
    FEnded = MMSYSERR_NOERROR;
    FStarted = false;
    *handle = FHandle;
    return MMSYSERR_NOERROR;
}

MMRESULT TFakeBackend::Prepare(HWAVEIN handle, WAVEHDR* header) {
    if (const MMRESULT r = Enter(TFakeOp::Prepare, header); r != MMSYSERR_NOERROR) {
        return r;
    }
    if (const MMRESULT r = CheckHandle(handle); r != MMSYSERR_NOERROR) {
        return r;
    }
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT TFakeBackend::AddBuffer(HWAVEIN handle, WAVEHDR* header) {
    if (const MMRESULT r = Enter(TFakeOp::AddBuffer, header); r != MMSYSERR_NOERROR) {
        return r;
    }
    if (const MMRESULT r = CheckHandle(handle); r != MMSYSERR_NOERROR) {
        return r;
    }
    if ((header->dwFlags & WHDR_PREPARED) == 0) {
        return WAVERR_UNPREPARED;
    }
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    header->dwBytesRecorded = 0;
    // Once input has ended with an error, a new buffer is handed straight back with that status.
    // The call itself still succeeds, so the caller learns of the end from the message only.
    if (FEnded != MMSYSERR_NOERROR) {
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        PostWaveInData(FTarget, FHandle, header, FEnded);
        return MMSYSERR_NOERROR;
    }
    FQueue.push_back(header);
    return MMSYSERR_NOERROR;
}

MMRESULT TFakeBackend::Start(HWAVEIN handle) {
    if (const MMRESULT r = Enter(TFakeOp::Start, nullptr); r != MMSYSERR_NOERROR) {
        return r;
    }
    if (const MMRESULT r = CheckHandle(handle); r != MMSYSERR_NOERROR) {
        return r;
    }
    FStarted = true;
    return MMSYSERR_NOERROR;
}

MMRESULT TFakeBackend::Reset(HWAVEIN handle) {
    if (const MMRESULT r = Enter(TFakeOp::Reset, nullptr); r != MMSYSERR_NOERROR) {
        return r;
    }
    if (const MMRESULT r = CheckHandle(handle); r != MMSYSERR_NOERROR) {
        return r;
    }
    FStarted = false;
    // Buffers come back in queue order, still with the zero length AddBuffer gave them. A failure
    // injected above returns earlier and leaves them queued.
    for (WAVEHDR* header : FQueue) {
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        PostWaveInData(FTarget, FHandle, header);
    }
    FQueue.clear();
    return MMSYSERR_NOERROR;
}

MMRESULT TFakeBackend::Unprepare(HWAVEIN handle, WAVEHDR* header) {
    const MMRESULT r = Enter(TFakeOp::Unprepare, header);
    if (handle == FHandle) {
        Forget(header); // whatever is reported, the buffer is never touched again
    }
    if (r != MMSYSERR_NOERROR) {
        return r;
    }
    if (const MMRESULT h = CheckHandle(handle); h != MMSYSERR_NOERROR) {
        return h;
    }
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

// With a valid handle the device is closed even if a failure was injected; only the returned code
// differs. Buffers still queued are dropped without a message.
MMRESULT TFakeBackend::Close(HWAVEIN handle) {
    const MMRESULT r = Enter(TFakeOp::Close, nullptr);
    if (const MMRESULT h = CheckHandle(handle); h != MMSYSERR_NOERROR) {
        return r != MMSYSERR_NOERROR ? r : h;
    }
    FQueue.clear();
    FHandle = 0;
    FTarget = nullptr;
    FStarted = false;
    return r;
}

// Fills the oldest queued buffer completely with one byte value and posts it. Returns false,
// changing nothing, if no buffer is queued or capture is not started.
bool TFakeBackend::Deliver(std::uint8_t byte) {
    if (FQueue.empty() || !FStarted) {
        return false;
    }
    WAVEHDR* header = FQueue.front();
    FQueue.pop_front();
    std::memset(header->lpData, byte, header->dwBufferLength);
    header->dwBytesRecorded = header->dwBufferLength;
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    PostWaveInData(FTarget, FHandle, header);
    return true;
}

// Plays a device that stops by itself: the handle stays open and the status is kept for buffers
// added later.
void TFakeBackend::EndInput(MMRESULT status) {
    if (FHandle == 0) {
        return;
    }
    FEnded = status;
    FStarted = false;
    // With no buffer to carry the status, a message with a null header reports it, so the target
    // hears of the end either way.
    if (FQueue.empty()) {
        PostWaveInData(FTarget, FHandle, nullptr, status);
    }
    for (WAVEHDR* header : FQueue) {
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        PostWaveInData(FTarget, FHandle, header, status);
    }
    FQueue.clear();
}

} // namespace orlavec
