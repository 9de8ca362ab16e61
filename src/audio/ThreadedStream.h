#pragma once

#include "audio/StreamBackend.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace orlavec {

// A stream whose buffers a thread of its own fills. The derived stream starts the thread as
// the last step of its constructor and stops it as the first step of its destructor, so that
// the thread never sees it half built or half destroyed.
class TThreadedStream : public TCaptureStream {
public:
    TThreadedStream(const TThreadedStream&) = delete;
    TThreadedStream& operator=(const TThreadedStream&) = delete;

    MMRESULT AddBuffer(WAVEHDR* header) final;
    MMRESULT Unprepare(WAVEHDR* header) final;

protected:
    TThreadedStream(HWAVEIN handle, QObject* target) : FQueue(handle, target) {}
    ~TThreadedStream() override = default;

    void StartThread();
    // Joins the thread; the buffers still queued are forgotten without a notice.
    void StopThread();
    // The thread: it returns once FQuit is set.
    virtual void Run() = 0;
    // Wakes the thread from whatever it waits on besides FChanged.
    virtual void Interrupt() {}
    // With the lock held: the input has ended for good.
    void End(MMRESULT status);

    std::mutex FMutex;
    std::condition_variable FChanged;
    TBufferQueue FQueue;
    bool FRunning = false;
    bool FQuit = false;

private:
    std::thread FThread;
};

} // namespace orlavec
