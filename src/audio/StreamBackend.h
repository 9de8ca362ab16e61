#pragma once

#include "audio/CaptureBackend.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlavec {

// Where a queue's notices go instead of the component's event queue: a back end whose
// buffers are filled in the component's own event loop hands them over itself, in order,
// from that loop, once its library's callbacks have returned.
class TNoticeSink {
public:
    virtual ~TNoticeSink() = default;
    virtual void Deliver(QObject* target, HWAVEIN handle, WAVEHDR* header, MMRESULT status) = 0;
};

// The buffers queued on one open device, oldest first, and the way they go back to the
// component. It does no locking of its own: its owner holds whatever lock the thread that
// fills the buffers shares with the caller's thread.
class TBufferQueue {
public:
    // Without a sink, notices are posted to the target.
    TBufferQueue(HWAVEIN handle, QObject* target, TNoticeSink* sink = nullptr)
        : FHandle(handle), FTarget(target), FSink(sink) {}

    HWAVEIN Handle() const { return FHandle; }

    // Queues a prepared buffer; once the input has ended, it comes straight back instead.
    MMRESULT Add(WAVEHDR* header);
    // Takes the buffer out of the queue if it is still there (the caller's error, reported
    // as WAVERR_STILLPLAYING, but the buffer must never be touched again) and unprepares it.
    MMRESULT Unprepare(WAVEHDR* header);

    bool Empty() const { return FQueue.empty(); }
    WAVEHDR* Front() const { return FQueue.front(); }
    // Bytes already in the oldest buffer.
    std::size_t Filled() const { return FFilled; }
    void Fill(std::size_t bytes) { FFilled += bytes; }
    // Hands the oldest buffer back with what it holds.
    void CompleteFront(MMRESULT status);
    // Hands every buffer back; only the oldest can hold anything.
    void CompleteAll(MMRESULT status);
    void Complete(WAVEHDR* header, std::size_t bytes, MMRESULT status);
    // The input has ended for good: the buffers come back with the status, or a notice
    // without header tells of it when none was queued.
    void End(MMRESULT status);
    MMRESULT Ended() const { return FEnded; }
    // Forgets the buffers without a notice: only for a stream that is going away.
    void Drop() { FQueue.clear(); }

private:
    void Notify(WAVEHDR* header, MMRESULT status);

    const HWAVEIN FHandle;
    QObject* const FTarget;
    TNoticeSink* const FSink;
    std::deque<WAVEHDR*> FQueue;
    std::size_t FFilled = 0;
    MMRESULT FEnded = MMSYSERR_NOERROR;
};

// Checks a buffer for Prepare and marks it prepared.
MMRESULT PrepareBuffer(WAVEHDR* header);

// One open device of a TStreamBackend. Its calls come from the component's thread; a stream
// filled on another thread guards its queue itself. Destroying it closes the device, and no
// notice is posted afterwards.
class TCaptureStream {
public:
    virtual ~TCaptureStream() = default;
    virtual MMRESULT AddBuffer(WAVEHDR* header) = 0;
    virtual MMRESULT Start() = 0;
    virtual MMRESULT Reset() = 0;
    virtual MMRESULT Unprepare(WAVEHDR* header) = 0;
};

// A capture back end made of a device list and an Open that returns a stream; this base does
// the rest of the wave-in contract, the same way for every such back end: device numbers,
// handles, and the calls that name a handle.
//
// To add a back end:
//  1. Derive from TStreamBackend and implement ListDevices (asked again by every
//     GetNumDevs; GetDevCaps and Open use the last list) and OpenStream.
//  2. OpenStream opens the device (null: the system's default) in the format and returns a
//     stream posting its notices under the handle it is given, through a TBufferQueue.
//     A stream filled by a thread of its own derives from TThreadedStream; one filled in the
//     component's own event loop (as TPulseBackend's is) needs no lock.
//  3. The stream keeps the rules of TCaptureBackend: queued buffers filled in order, Reset
//     returns them all, an input that ends by itself ends its queue (TBufferQueue::End).
//  4. A back end whose streams use its own members closes them (CloseAllStreams) in its
//     destructor, before those members go.
//  5. Let CreateCaptureBackend choose it, and give it tests of its own in tests/audio.
class TStreamBackend : public TCaptureBackend {
public:
    unsigned GetNumDevs() final;
    MMRESULT GetDevCaps(int deviceId, WAVEINCAPSA* caps) final;
    TCaptureDevice GetDevice(int deviceId) final;
    MMRESULT Open(HWAVEIN* handle, int deviceId, const TWaveFormatBlock* format,
                  QObject* target) final;
    MMRESULT Prepare(HWAVEIN handle, WAVEHDR* header) final;
    MMRESULT AddBuffer(HWAVEIN handle, WAVEHDR* header) final;
    MMRESULT Start(HWAVEIN handle) final;
    MMRESULT Reset(HWAVEIN handle) final;
    MMRESULT Unprepare(HWAVEIN handle, WAVEHDR* header) final;
    MMRESULT Close(HWAVEIN handle) final;
    std::string OpenErrorText() const final { return FOpenError; }

protected:
    // Today's devices in device-number order; nothing when they cannot be listed.
    virtual std::optional<std::vector<TCaptureDevice>> ListDevices() = 0;
    // Opens the device for capture (null: the system's default device). On success the
    // stream is set and posts its notices under `handle` to `target`.
    virtual MMRESULT OpenStream(HWAVEIN handle, const TCaptureDevice* device,
                                const WAVEFORMATEX& format, QObject* target,
                                std::unique_ptr<TCaptureStream>& stream) = 0;

    // A message of its own for the Open under way, instead of the usual one.
    void SetOpenError(std::string text) { FOpenError = std::move(text); }
    // The list is out of date (the server went away): the next use lists again.
    void ForgetDevices();
    void CloseAllStreams() { FStreams.clear(); }

private:
    TCaptureStream* Find(HWAVEIN handle) const;
    const std::vector<TCaptureDevice>& Devices();

    std::vector<TCaptureDevice> FDevices;
    bool FListed = false;
    std::string FOpenError;
    std::map<HWAVEIN, std::unique_ptr<TCaptureStream>> FStreams;
};

} // namespace orlavec
