#pragma once

#include "audio/StreamBackend.h"
#include "audio/pulse/PulseDispatcher.h"

#include <pulse/mainloop.h>

#include <QObject>
#include <QPointer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <poll.h>

class QSocketNotifier;
class QTimer;

namespace orlavec {

// libpulse's main loop without a thread of its own: the event loop of the thread that
// creates it runs it. Socket notifiers watch the descriptors the loop polls and a timer its
// next timeout; when one of them fires, the loop runs, without blocking, until it has nothing
// left to do, and is watched again. Sound arrives with one wake-up of that thread and no
// hand-over between threads.
//
// RunUntil runs the loop alone, blocking the thread, while a caller waits for the server.
//
// On a thread whose event loop is a TPulseDispatcher, there is nothing to watch: the loop is
// the dispatcher's own, which polls the server's descriptors itself.
//
// As a notice sink it hands the component its notices at the end of a run, in the order they
// came, or in the event loop's next turn when they came while a caller waited.
class TPulseLoop final : public QObject, public TNoticeSink {
public:
    TPulseLoop();
    ~TPulseLoop() override;
    TPulseLoop(const TPulseLoop&) = delete;
    TPulseLoop& operator=(const TPulseLoop&) = delete;

    pa_mainloop_api* Api() const {
        return FShared != nullptr ? FShared->Api() : pa_mainloop_get_api(FLoop.get());
    }

    // Runs the loop until done() holds or the time is up; true if done() holds. Nothing else
    // of the thread runs meanwhile. Inside one of the loop's own callbacks it does not run
    // the loop again, and only says whether done() holds.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    void Deliver(QObject* target, HWAVEIN handle, WAVEHDR* header, MMRESULT status) override;

    // Sound came in during this run: `heard` is called at its end, after its notices.
    void Heard() { FHeard = true; }
    void SetOnHeard(std::function<void()> heard) { FOnHeard = std::move(heard); }

private:
    struct TLoopDeleter {
        void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
    };

    static int Poll(pollfd* fds, unsigned long count, int timeoutMs, void* userdata);
    // One round of the loop: prepare, poll (as Poll says), dispatch.
    void Round();
    // Rounds without blocking until nothing is left to do, then Watch.
    void Run();
    // A notifier fired: Run, with the descriptor ready for the events.
    void Ready(int fd, short events);
    // Notifiers for the descriptors of the last poll, the timer for its timeout.
    void Watch();
    void DeliverPending();
    // The end of a run: the notices, then word of the sound.
    void Delivered();
    bool Inside() const { return FShared != nullptr ? FShared->Dispatching() : FInside; }

    TPulseDispatcher* const FShared; // the thread's event loop, when it is libpulse's
    std::function<void()> FAfterDispatch;
    std::unique_ptr<pa_mainloop, TLoopDeleter> FLoop; // otherwise
    bool FHeard = false;
    std::function<void()> FOnHeard;
    QTimer* FTimer; // a child
    std::chrono::steady_clock::time_point FTimerDue;
    std::vector<QSocketNotifier*> FNotifiers; // children
    std::vector<pollfd> FWatched;             // what the notifiers watch (fd and events)

    // What the notifier that fired found ready, for the first round's poll.
    int FReadyFd = -1;
    short FReadyEvents = 0;

    // Of the last round's poll.
    std::vector<pollfd> FPolled;
    bool FPollCalled = false;
    int FReady = 0;
    int FTimeoutMs = -1;

    // A notice is made only as it goes out: nothing is allocated for a piece of sound.
    struct TPending {
        QPointer<QObject> Target;
        HWAVEIN Handle;
        WAVEHDR* Header;
        MMRESULT Status;
    };
    std::deque<TPending> FPending;
    QTimer* FDeliverTimer; // a child

    bool FInside = false;   // a round is running: no other may start
    bool FBlocking = false; // RunUntil: the poll waits, up to FDeadline
    std::chrono::steady_clock::time_point FDeadline;
};

} // namespace orlavec
