/*
 * Puts a mutex around the buffer queue shared with a capture thread, and starts and stops that
 * thread.
 */
#include "audio/ThreadedStream.h"

namespace orlavec {

MMRESULT TThreadedStream::AddBuffer(WAVEHDR* header) {
    std::lock_guard lock(FMutex);
    const MMRESULT result = FQueue.Add(header);
    FChanged.notify_all();
    return result;
}

MMRESULT TThreadedStream::Unprepare(WAVEHDR* header) {
    std::lock_guard lock(FMutex);
    return FQueue.Unprepare(header);
}

void TThreadedStream::StartThread() {
    FThread = std::thread([this] { Run(); });
}

void TThreadedStream::StopThread() {
    {
        std::lock_guard lock(FMutex);
        FQuit = true;
        FQueue.Drop();
    }
    // The lock is released first: the thread may need it to see FQuit and finish before the join.
    FChanged.notify_all();
    Interrupt();
    FThread.join();
}

void TThreadedStream::End(MMRESULT status) {
    FRunning = false;
    FQueue.End(status);
}

} // namespace orlavec
