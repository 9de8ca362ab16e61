#pragma once

#include "audio/CaptureBackend.h"

#include <deque>
#include <map>
#include <memory>

namespace orlavec {

// The buffers queued on one open device, oldest first, and the way they go back to the
// component. It does no locking of its own: its owner holds whatever lock the thread that
// fills the buffers shares with the caller's thread.
class TBufferQueue {
public:
    TBufferQueue(HWAVEIN handle, QObject* target) : FHandle(handle), FTarget(target) {}

    HWAVEIN Handle() const { return FHandle; }
    // For back ends that hand out the handle only once the device is known to work.
    void SetHandle(HWAVEIN handle) { FHandle = handle; }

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
    HWAVEIN FHandle;
    QObject* const FTarget;
    std::deque<WAVEHDR*> FQueue;
    std::size_t FFilled = 0;
    MMRESULT FEnded = MMSYSERR_NOERROR;
};

// Checks a buffer for Prepare and marks it prepared.
MMRESULT PrepareBuffer(WAVEHDR* header);

// One open device of a TStreamBackend.
class TCaptureStream {
public:
    virtual ~TCaptureStream() = default;
    virtual MMRESULT AddBuffer(WAVEHDR* header) = 0;
    virtual MMRESULT Start() = 0;
    virtual MMRESULT Reset() = 0;
    virtual MMRESULT Unprepare(WAVEHDR* header) = 0;
};

// A back end whose open devices are independent streams: the calls that name a handle go
// to its stream, and an unknown handle fails the same way in every such back end.
class TStreamBackend : public TCaptureBackend {
public:
    MMRESULT Prepare(HWAVEIN handle, WAVEHDR* header) final;
    MMRESULT AddBuffer(HWAVEIN handle, WAVEHDR* header) final;
    MMRESULT Start(HWAVEIN handle) final;
    MMRESULT Reset(HWAVEIN handle) final;
    MMRESULT Unprepare(HWAVEIN handle, WAVEHDR* header) final;
    MMRESULT Close(HWAVEIN handle) final;

protected:
    void AddStream(HWAVEIN handle, std::unique_ptr<TCaptureStream> stream);

private:
    TCaptureStream* Find(HWAVEIN handle) const;

    std::map<HWAVEIN, std::unique_ptr<TCaptureStream>> FStreams;
};

} // namespace orlavec
