// TPulseDispatcher: Qt's event dispatcher on libpulse's main loop.
#pragma once

#include <pulse/mainloop.h>

#include <QAbstractEventDispatcher>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace orlavec {

// The event loop of a thread that mostly waits for sound, such as the monitor without a
// window: libpulse's main loop polls every descriptor itself, its own and those of Qt's socket
// notifiers, up to Qt's next timer. A sound server's stream created on it (TPulseLoop does
// so) is served straight from that poll: a piece of sound costs one poll and no Qt machinery.
//
// Install it with QCoreApplication::setEventDispatcher before the application is created.
// Qt's notifiers, timers and posted events keep their meaning; libpulse's callbacks run inside
// the loop's dispatch, Qt's handlers only after it, so that a handler may run the loop again
// (RunUntil) while it waits for the server.
class TPulseDispatcher final : public QAbstractEventDispatcher {
public:
    TPulseDispatcher();
    ~TPulseDispatcher() override;
    TPulseDispatcher(const TPulseDispatcher&) = delete;
    TPulseDispatcher& operator=(const TPulseDispatcher&) = delete;

    // The calling thread's dispatcher if it is one of these, else null.
    static TPulseDispatcher* OfThisThread();

    pa_mainloop_api* Api() const { return pa_mainloop_get_api(FLoop.get()); }

    // True while the loop dispatches libpulse's callbacks: the loop cannot run again then.
    bool Dispatching() const { return FDispatching; }

    // True during a turn of the running event loop (exec()) that is not nested in another
    // turn: not of processEvents() called by hand, nor of a loop that a handler runs.
    bool InEventLoopTurn() const { return FEventLoopTurn; }

    // Runs the loop alone until done() holds or the time is up; true if done() holds. Qt's
    // notifiers, timers and posted events wait meanwhile. Inside the loop's dispatch it only
    // says whether done() holds.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // Called after every dispatch of the event loop, before Qt's handlers: whatever the
    // callbacks of that dispatch left to hand over. The caller removes it before it goes.
    void AddAfterDispatch(std::function<void()>* call);
    void RemoveAfterDispatch(std::function<void()>* call);

    // Starts a timer registered here again, due `interval` ms from Now(), as stopping and
    // starting it would, but keeping its id: for a timer started again after every piece of
    // sound, without Qt's bookkeeping of ids. False if no such timer is registered.
    bool RestartTimer(int timerId, qint64 interval);

    // The time of this turn: within a turn of the loop, the clock read once for what runs
    // before its poll (posted events) and once after it, the same for every handler however
    // many ask; on a loop that wakes only for sound, each reading costs more than its few
    // instructions. A handler that takes long sees the time its turn began. Outside a turn,
    // the clock as it is.
    std::chrono::steady_clock::time_point Now();

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;
    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                       QObject* object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timerId) override;
    void wakeUp() override;
    void interrupt() override;

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    using TClock = std::chrono::steady_clock;

    struct TLoopDeleter {
        void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
    };
    struct TNotifier {
        TPulseDispatcher* Owner;
        QSocketNotifier* Notifier;
        std::uint64_t Serial;
        pa_io_event* Event;
    };
    struct TTimer {
        int Id;
        qint64 Interval; // milliseconds
        Qt::TimerType Type;
        QObject* Object;
        TClock::time_point Due;
        std::uint64_t Serial;
    };
    struct TActivation {
        QSocketNotifier* Notifier;
        std::uint64_t Serial;
    };

    static void OnIo(pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t, void* userdata);
    // One round: prepare with at most `timeoutUs` (-1: none), poll, dispatch.
    bool Round(int timeoutUs);
    // Microseconds until the next timer is due, or -1 without timers.
    int UntilNextTimer() const;
    bool FireTimers();
    bool SendActivations();

    std::unique_ptr<pa_mainloop, TLoopDeleter> FLoop;
    std::atomic<bool> FInterrupt{false};
    // Something was posted since Qt's posted events were last sent: Qt wakes the loop for
    // every event it posts.
    std::atomic<bool> FPosted{true};
    // A nested turn returned: what Qt held back for later (an object deleted later from a
    // handler that ran a loop of its own) may go now, and Qt posts it again without a wake.
    bool FNestedReturned = false;
    int FDepth = 0; // turns running, one inside another
    bool FEventLoopTurn = false;
    bool FDispatching = false;
    // The last poll returned before its time was up, woken by a descriptor: no timer can
    // have fallen due since the turn began, but one that the turn itself set.
    bool FWokeEarly = false;
    bool FTurnTimeKnown = false;
    TClock::time_point FTurnTime;
    std::atomic<int> FAwakeListeners{0}; // connections may come from any thread
    std::atomic<int> FAboutToBlockListeners{0};
    std::uint64_t FSerial = 0;
    std::map<QSocketNotifier*, std::unique_ptr<TNotifier>> FNotifiers;
    std::vector<TActivation> FActivated;
    std::vector<TTimer> FTimers;
    std::vector<std::function<void()>*> FAfterDispatch;
};

} // namespace orlavec
