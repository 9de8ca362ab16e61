// TFakeBackend: a capture back end driven by the tests, for faults real devices cannot produce on
// demand.
#pragma once

#include "audio/CaptureBackend.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace orlavec {

enum class TFakeOp { Open, Prepare, AddBuffer, Start, Reset, Unprepare, Close };

// A capture back end driven by its caller: buffers are filled only when Deliver is called,
// and any operation can be told to fail. It stands in for the device failures that a real
// device cannot produce on demand.
class TFakeBackend final : public TCaptureBackend {
public:
    explicit TFakeBackend(std::vector<std::string> devices = {"Fake input 1", "Fake input 2"})
        : Devices(std::move(devices)) {}

    // Makes the nth call (counted from 1) of the operation fail with the code; with
    // andAfter, every later call fails too.
    void FailCall(TFakeOp op, int nth, bool andAfter = false, MMRESULT code = MMSYSERR_ERROR);
    // Every operation succeeds again (the call counts go on).
    void ClearFailures() { FFailures.clear(); }

    // Fills the oldest queued buffer with the byte, marks it done and posts its notice.
    // Returns false when no buffer is queued.
    bool Deliver(std::uint8_t byte);
    // The input ends by itself (unplugged device): queued buffers come back with the status.
    void EndInput(MMRESULT status = MMSYSERR_NODRIVER);

    std::size_t Queued() const { return FQueue.size(); }
    HWAVEIN OpenHandle() const { return FHandle; }
    int CallCount(TFakeOp op) const;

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

    std::vector<std::string> Devices;
    // Every operation called, in order ("Open", "Prepare", ...), and the header it named.
    std::vector<std::string> Calls;
    std::vector<const WAVEHDR*> CallHeaders;
    int LastOpenDevice = 0;

private:
    struct TFailure {
        int Nth;
        bool AndAfter;
        MMRESULT Code;
    };
    MMRESULT Enter(TFakeOp op, const WAVEHDR* header);
    MMRESULT CheckHandle(HWAVEIN handle) const;
    void Forget(const WAVEHDR* header);

    std::map<TFakeOp, std::vector<TFailure>> FFailures;
    std::map<TFakeOp, int> FCounts;
    HWAVEIN FHandle = 0;
    QObject* FTarget = nullptr;
    std::deque<WAVEHDR*> FQueue;
    bool FStarted = false;
    MMRESULT FEnded = MMSYSERR_NOERROR;
};

} // namespace orlavec
