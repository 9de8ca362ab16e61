// TPulseDispatcher: Qt's event dispatcher on libpulse's main loop.
#include "audio/pulse/PulseDispatcher.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <algorithm>
#include <climits>
#include <utility>

namespace orlavec {

namespace {

// Runs Qt's event loop on a libpulse main loop. A processEvents turn sends posted events, makes
// one Round (prepare, poll, dispatch) that waits at most until the next timer, then runs the
// after-dispatch calls, the due timers and the socket notifiers, in that order. During dispatch
// OnIo just records in FActivated which notifiers are ready, and SendActivations tells them once
// dispatch is over. Notifiers and timers take serials from one counter, FSerial, so that an entry
// collected earlier in a turn is recognised as stale when a handler has removed or replaced its
// registration.
pa_io_event_flags_t IoFlags(QSocketNotifier::Type type) {
    switch (type) {
    case QSocketNotifier::Read:
        return PA_IO_EVENT_INPUT;
    case QSocketNotifier::Write:
        return PA_IO_EVENT_OUTPUT;
    case QSocketNotifier::Exception:
        break;
    }
    // An exception notifier fires on an error or a hang-up: libpulse's flags have none for
    // out-of-band data.
    return static_cast<pa_io_event_flags_t>(PA_IO_EVENT_ERROR | PA_IO_EVENT_HANGUP);
}

const QMetaMethod& AwakeSignal() {
    static const QMetaMethod signal = QMetaMethod::fromSignal(&QAbstractEventDispatcher::awake);
    return signal;
}

const QMetaMethod& AboutToBlockSignal() {
    static const QMetaMethod signal =
        QMetaMethod::fromSignal(&QAbstractEventDispatcher::aboutToBlock);
    return signal;
}

} // namespace

TPulseDispatcher::TPulseDispatcher() : FLoop(pa_mainloop_new()) {}

TPulseDispatcher::~TPulseDispatcher() {
    // The events are freed while the loop still exists, as io_free works on it, and before the
    // entries, which the events point to as their userdata.
    for (auto& [notifier, entry] : FNotifiers) {
        Api()->io_free(entry->Event);
    }
    FNotifiers.clear();
    FLoop.reset();
}

TPulseDispatcher* TPulseDispatcher::OfThisThread() {
    return dynamic_cast<TPulseDispatcher*>(QAbstractEventDispatcher::instance());
}

void TPulseDispatcher::AddAfterDispatch(std::function<void()>* call) {
    FAfterDispatch.push_back(call);
}

void TPulseDispatcher::RemoveAfterDispatch(std::function<void()>* call) {
    // The address is the key, so the caller passes the same pointer that it added.
    FAfterDispatch.erase(std::remove(FAfterDispatch.begin(), FAfterDispatch.end(), call),
                         FAfterDispatch.end());
}

bool TPulseDispatcher::Round(int timeoutUs) {
    if (pa_mainloop_prepare(FLoop.get(), timeoutUs) < 0) {
        return false; // quitting: nothing here asks for it
    }
    const int ready = pa_mainloop_poll(FLoop.get());
    FTurnTimeKnown = false;
    FWokeEarly = ready > 0 && timeoutUs != 0;
    if (ready < 0) {
        return false;
    }
    FDispatching = true;
    const int dispatched = pa_mainloop_dispatch(FLoop.get());
    FDispatching = false;
    return dispatched > 0;
}

bool TPulseDispatcher::RunUntil(const std::function<bool()>& done,
                                std::chrono::milliseconds timeout) {
    if (FDispatching) {
        return done();
    }
    const auto deadline = TClock::now() + timeout;
    // The condition is tested before the first round, so a wait for something already true never
    // polls, whatever the timeout.
    while (!done()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - TClock::now());
        if (left.count() <= 0) {
            break;
        }
        // The cap of INT_MAX microseconds is about 35 minutes; a longer wait takes several rounds.
        Round(static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
    }
    return done();
}

std::chrono::steady_clock::time_point TPulseDispatcher::Now() {
    if (FTurnTimeKnown) {
        return FTurnTime;
    }
    const TClock::time_point now = TClock::now();
    if (FDepth > 0) {
        FTurnTime = now;
        FTurnTimeKnown = true;
    }
    return now;
}

int TPulseDispatcher::UntilNextTimer() const {
    if (FTimers.empty()) {
        return -1;
    }
    TClock::time_point next = FTimers.front().Due;
    for (const TTimer& timer : FTimers) {
        next = std::min(next, timer.Due);
    }
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(next - TClock::now());
    // An overdue timer gives 0, so the poll returns at once. One further off than INT_MAX
    // microseconds wakes the loop early: FireTimers finds nothing due and the next turn waits
    // again.
    return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
}

// Both signals are emitted only for whoever listens: most of the time nobody does.
void TPulseDispatcher::connectNotify(const QMetaMethod& signal) {
    FAwakeListeners += signal == AwakeSignal() ? 1 : 0;
    FAboutToBlockListeners += signal == AboutToBlockSignal() ? 1 : 0;
}

void TPulseDispatcher::disconnectNotify(const QMetaMethod& signal) {
    // An invalid method: every connection of the object went at once.
    if (!signal.isValid()) {
        // The leading 2 is what Qt's SIGNAL() macro puts before a signature; receivers() counts
        // the connections that are left, which replaces the running count.
        FAwakeListeners = receivers("2awake()");
        FAboutToBlockListeners = receivers("2aboutToBlock()");
        return;
    }
    FAwakeListeners -= signal == AwakeSignal() ? 1 : 0;
    FAboutToBlockListeners -= signal == AboutToBlockSignal() ? 1 : 0;
}

bool TPulseDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
    struct TDepth {
        TPulseDispatcher& D;
        const bool OuterEventLoopTurn;
        TDepth(TPulseDispatcher& d, bool eventLoop)
            : D(d),
              OuterEventLoopTurn(std::exchange(d.FEventLoopTurn, eventLoop && d.FDepth == 0)) {
            ++D.FDepth;
        }
        ~TDepth() {
            D.FEventLoopTurn = OuterEventLoopTurn;
            D.FTurnTimeKnown = false; // an outer turn goes on later than this one
            if (--D.FDepth > 0) {
                D.FNestedReturned = true;
            }
        }
        TDepth(const TDepth&) = delete;
        TDepth& operator=(const TDepth&) = delete;
    } depth(*this, flags.testFlag(QEventLoop::EventLoopExec));
    FTurnTimeKnown = false; // what runs before the poll runs at its own time
    FInterrupt.store(false);
    if (FAwakeListeners > 0) {
        emit awake();
    }
    // Most turns are a piece of sound and nothing posted: Qt's posted events are sent only
    // when there may be some to send.
    if (FPosted.exchange(false) || std::exchange(FNestedReturned, false)) {
        QCoreApplication::sendPostedEvents();
    }

    const bool timers = !flags.testFlag(QEventLoop::X11ExcludeTimers);
    const bool wait = flags.testFlag(QEventLoop::WaitForMoreEvents) && !FInterrupt.load();
    int timeoutUs = 0;
    if (wait) {
        if (FAboutToBlockListeners > 0) {
            emit aboutToBlock();
        }
        timeoutUs = timers ? UntilNextTimer() : -1;
    }
    // What the notifiers found in an earlier wait of RunUntil is polled afresh.
    FActivated.clear();
    bool handled = Round(timeoutUs);
    // A call that removes itself or another at most delays the next one to the next round.
    for (std::size_t i = 0; i < FAfterDispatch.size(); ++i) {
        (*FAfterDispatch[i])();
    }
    if (timers) {
        handled = FireTimers() || handled;
    }
    if (!flags.testFlag(QEventLoop::ExcludeSocketNotifiers)) {
        handled = SendActivations() || handled;
    }
    return handled;
}

void TPulseDispatcher::OnIo(pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t,
                            void* userdata) {
    const auto* entry = static_cast<const TNotifier*>(userdata);
    // Nothing is lost if this record is dropped: the descriptor stays ready until someone reads or
    // writes it, and the next poll reports it again.
    entry->Owner->FActivated.push_back({entry->Notifier, entry->Serial});
}

bool TPulseDispatcher::SendActivations() {
    std::vector<TActivation> activated;
    // Taken out of the member first, as a handler may run a nested turn, which clears and refills
    // FActivated.
    activated.swap(FActivated);
    bool sent = false;
    for (const TActivation& a : activated) {
        // A handler before may have disabled it, or deleted it.
        const auto it = FNotifiers.find(a.Notifier);
        // The address alone does not do: a new notifier may lie where a deleted one was, and its
        // serial tells them apart.
        if (it == FNotifiers.end() || it->second->Serial != a.Serial) {
            continue;
        }
        QEvent event(QEvent::SockAct);
        QCoreApplication::sendEvent(a.Notifier, &event);
        sent = true;
    }
    return sent;
}

// After a wake-up by a descriptor no timer is due, unless a handler of this turn set one for
// at once; that one fires in the next turn, whose poll does not wait. So the clock is not
// read for timers on most turns. A poll that returned late with a descriptor ready as well
// leaves its timer to the next turn in the same way, microseconds later.
bool TPulseDispatcher::FireTimers() {
    if (FTimers.empty() || FWokeEarly) {
        return false;
    }
    const auto now = Now();
    if (std::none_of(FTimers.begin(), FTimers.end(),
                     [now](const TTimer& t) { return t.Due <= now; })) {
        return false;
    }
    std::vector<std::pair<TClock::time_point, std::uint64_t>> due;
    for (const TTimer& timer : FTimers) {
        if (timer.Due <= now) {
            due.emplace_back(timer.Due, timer.Serial);
        }
    }
    std::sort(due.begin(), due.end());
    bool fired = false;
    for (const auto& [when, serial] : due) {
        // A handler before may have stopped it, or started it again.
        const auto it =
            std::find_if(FTimers.begin(), FTimers.end(),
                         [serial = serial](const TTimer& t) { return t.Serial == serial; });
        if (it == FTimers.end()) {
            continue;
        }
        // Set for its next time before it fires, as its handler may stop or restart it; a
        // timer that fell behind does not fire twice to catch up.
        it->Due += std::chrono::milliseconds(it->Interval);
        if (it->Due < now) {
            it->Due = now + std::chrono::milliseconds(it->Interval);
        }
        QObject* object = it->Object;
        QTimerEvent event(it->Id);
        QCoreApplication::sendEvent(object, &event);
        fired = true;
    }
    return fired;
}

void TPulseDispatcher::registerSocketNotifier(QSocketNotifier* notifier) {
    auto entry = std::make_unique<TNotifier>();
    entry->Owner = this;
    entry->Notifier = notifier;
    entry->Serial = ++FSerial;
    // The entry lives on the heap, so the address given to libpulse stays good when the pointer
    // moves into the map.
    entry->Event = Api()->io_new(Api(), static_cast<int>(notifier->socket()),
                                 IoFlags(notifier->type()), &TPulseDispatcher::OnIo, entry.get());
    const auto it = FNotifiers.find(notifier);
    if (it != FNotifiers.end()) {
        // A notifier registered twice keeps one event: the old one is freed before the entry it
        // points to is replaced.
        Api()->io_free(it->second->Event);
        it->second = std::move(entry);
    } else {
        FNotifiers.emplace(notifier, std::move(entry));
    }
}

void TPulseDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier) {
    const auto it = FNotifiers.find(notifier);
    if (it == FNotifiers.end()) {
        return;
    }
    // The event goes before its entry, or OnIo could be called with a dangling pointer.
    Api()->io_free(it->second->Event);
    FNotifiers.erase(it);
}

void TPulseDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                                     QObject* object) {
    // An interval of 0 makes the timer due in every turn that fires timers, and the loop does not
    // block while it is registered.
    FTimers.push_back({timerId, std::max<qint64>(interval, 0), timerType, object,
                       TClock::now() + std::chrono::milliseconds(interval), ++FSerial});
}

bool TPulseDispatcher::RestartTimer(int timerId, qint64 interval) {
    const auto it = std::find_if(FTimers.begin(), FTimers.end(),
                                 [timerId](const TTimer& t) { return t.Id == timerId; });
    if (it == FTimers.end()) {
        return false;
    }
    it->Interval = std::max<qint64>(interval, 0);
    it->Due = Now() + std::chrono::milliseconds(it->Interval);
    it->Serial = ++FSerial; // not the timer that a turn under way found due
    return true;
}

bool TPulseDispatcher::unregisterTimer(int timerId) {
    const auto it = std::find_if(FTimers.begin(), FTimers.end(),
                                 [timerId](const TTimer& t) { return t.Id == timerId; });
    if (it == FTimers.end()) {
        return false;
    }
    FTimers.erase(it);
    return true;
}

bool TPulseDispatcher::unregisterTimers(QObject* object) {
    const auto from = std::remove_if(FTimers.begin(), FTimers.end(),
                                     [object](const TTimer& t) { return t.Object == object; });
    // Compared before the erase, which invalidates the iterator.
    const bool any = from != FTimers.end();
    FTimers.erase(from, FTimers.end());
    return any;
}

QList<QAbstractEventDispatcher::TimerInfo>
TPulseDispatcher::registeredTimers(QObject* object) const {
    QList<TimerInfo> list;
    for (const TTimer& timer : FTimers) {
        if (timer.Object == object) {
            list.append(TimerInfo(timer.Id, static_cast<int>(timer.Interval), timer.Type));
        }
    }
    return list;
}

int TPulseDispatcher::remainingTime(int timerId) {
    for (const TTimer& timer : FTimers) {
        if (timer.Id == timerId) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(timer.Due - TClock::now());
            // Whole milliseconds, rounded down: 1.9 ms left gives 1, and an overdue timer gives 0.
            // An unknown id gives -1 below.
            return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
        }
    }
    return -1;
}

// From any thread: Qt calls it for every event it posts.
void TPulseDispatcher::wakeUp() {
    // Set before the wake-up, so that the turn it causes finds the flag and sends the events.
    FPosted.store(true);
    pa_mainloop_wakeup(FLoop.get());
}

void TPulseDispatcher::interrupt() {
    // The flag stops a turn that has not yet begun to wait, and the wake-up ends a poll under way.
    // FPosted stays as it is, since nothing was posted.
    FInterrupt.store(true);
    pa_mainloop_wakeup(FLoop.get());
}

} // namespace orlavec
