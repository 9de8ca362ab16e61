#include "audio/pulse/PulseLoop.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace orlavec {

namespace {

// Rounds in one go before the rest of the program gets a turn.
constexpr int kMaxRounds = 64;

bool SameDescriptors(const std::vector<pollfd>& a, const std::vector<pollfd>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const pollfd& x, const pollfd& y) {
        return x.fd == y.fd && x.events == y.events;
    });
}

} // namespace

TPulseLoop::TPulseLoop()
    : FShared(TPulseDispatcher::OfThisThread()), FTimer(new QTimer(this)),
      FDeliverTimer(new QTimer(this)) {
    FDeliverTimer->setSingleShot(true);
    connect(FDeliverTimer, &QTimer::timeout, this, &TPulseLoop::DeliverPending);
    if (FShared != nullptr) {
        FAfterDispatch = [this] { Delivered(); };
        FShared->AddAfterDispatch(&FAfterDispatch);
        return;
    }
    FLoop.reset(pa_mainloop_new());
    pa_mainloop_set_poll_func(FLoop.get(), &TPulseLoop::Poll, this);
    FTimer->setSingleShot(true);
    FTimer->setTimerType(Qt::PreciseTimer);
    connect(FTimer, &QTimer::timeout, this, &TPulseLoop::Run);
    // The loop's own wake-up descriptor is among those polled: whatever is asked of the loop
    // between two runs (a stream to open, a buffer to read) wakes it up.
    Run();
}

// The loop goes first: freeing it calls the destroy callbacks of its events. A shared loop
// stays; whoever put events on it has freed them.
TPulseLoop::~TPulseLoop() {
    if (FShared != nullptr) {
        FShared->RemoveAfterDispatch(&FAfterDispatch);
    }
    FLoop.reset();
}

int TPulseLoop::Poll(pollfd* fds, unsigned long count, int timeoutMs, void* userdata) {
    auto* self = static_cast<TPulseLoop*>(userdata);
    self->FPollCalled = true;
    if (self->FBlocking) {
        using namespace std::chrono;
        const auto left =
            duration_cast<milliseconds>(self->FDeadline - steady_clock::now()).count() + 1;
        const int wait = timeoutMs < 0
                             ? static_cast<int>(std::max<long long>(left, 0))
                             : static_cast<int>(std::clamp<long long>(left, 0, timeoutMs));
        return ::poll(fds, count, wait);
    }
    // The event loop has just polled: the notifier that fired tells what is ready, and the
    // rest waits for the event loop's next poll, which comes right after this run.
    self->FPolled.assign(fds, fds + count);
    self->FTimeoutMs = timeoutMs;
    int ready = 0;
    for (unsigned long i = 0; i < count; ++i) {
        fds[i].revents = fds[i].fd == self->FReadyFd
                             ? static_cast<short>(fds[i].events & self->FReadyEvents)
                             : 0;
        ready += fds[i].revents != 0 ? 1 : 0;
    }
    self->FReadyFd = -1;
    self->FReady = ready;
    return ready;
}

void TPulseLoop::Round() {
    FPollCalled = false;
    FReady = 0;
    if (pa_mainloop_prepare(FLoop.get(), -1) < 0) {
        return; // quitting: nothing here asks for it
    }
    if (pa_mainloop_poll(FLoop.get()) >= 0) {
        pa_mainloop_dispatch(FLoop.get());
    }
}

void TPulseLoop::Ready(int fd, short events) {
    if (FInside) {
        return; // the descriptor is polled again once the running rounds are over
    }
    FReadyFd = fd;
    FReadyEvents = events;
    Run();
    FReadyFd = -1;
}

void TPulseLoop::Run() {
    if (FInside) {
        return;
    }
    FInside = true;
    bool more = true;
    for (int round = 0; more && round < kMaxRounds; ++round) {
        Round();
        // Without a poll (deferred work was due) or with something ready or due, there may
        // be more; otherwise the round found nothing to do and the last poll is current.
        more = !FPollCalled || FReady != 0 || FTimeoutMs == 0;
    }
    FInside = false;
    if (more) {
        FTimer->start(0);
    } else {
        Watch();
    }
    Delivered();
}

void TPulseLoop::Delivered() {
    DeliverPending();
    if (std::exchange(FHeard, false) && FOnHeard) {
        FOnHeard();
    }
}

void TPulseLoop::Deliver(QObject* target, HWAVEIN handle, WAVEHDR* header, MMRESULT status) {
    FPending.push_back({target, handle, header, status});
    // A run delivers at its end; a notice from a caller's own call (a reset) or from its
    // wait goes once that call has returned, as a posted one would.
    if ((!Inside() || FBlocking) && !FDeliverTimer->isActive()) {
        FDeliverTimer->start(0);
    }
}

// A handler may run an event loop of its own, which delivers the next ones meanwhile, still
// oldest first. No one filters these events. In a turn of the running event loop on libpulse's
// loop, not nested in another, where nearly every turn brings one, they go straight to the
// target's event(): an object that a handler deletes later goes at the next turn, as it would
// through notify(). Elsewhere they go through notify(): with processEvents() called by hand and
// no loop running, such an object would otherwise wait for one.
void TPulseLoop::DeliverPending() {
    const bool direct = FShared != nullptr && FShared->InEventLoopTurn();
    while (!FPending.empty()) {
        const TPending next = std::move(FPending.front()); // no second reference to the target
        FPending.pop_front();
        if (!next.Target) {
            continue;
        }
        TWaveInNotice notice(next.Handle, next.Header, next.Status);
        if (direct) {
            next.Target->event(&notice);
        } else {
            QCoreApplication::sendEvent(next.Target, &notice);
        }
    }
}

void TPulseLoop::Watch() {
    if (!SameDescriptors(FPolled, FWatched)) {
        for (QSocketNotifier* notifier : FNotifiers) {
            // It may be the one whose signal runs this: it goes once that has returned.
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        FNotifiers.clear();
        for (const pollfd& p : FPolled) {
            // A descriptor polled for neither reading nor writing waits until the loop asks
            // for one of them.
            for (const auto& [flag, type] : {std::pair{POLLIN, QSocketNotifier::Read},
                                             std::pair{POLLOUT, QSocketNotifier::Write}}) {
                if ((p.events & flag) != 0) {
                    auto* notifier = new QSocketNotifier(p.fd, type, this);
                    // A hang-up or an error fires the read notifier: reading tells which.
                    connect(
                        notifier, &QSocketNotifier::activated, this,
                        [this, fd = p.fd, flag = static_cast<short>(flag)] { Ready(fd, flag); });
                    FNotifiers.push_back(notifier);
                }
            }
        }
        FWatched = FPolled;
    }
    // The timer is set again only when the loop's next timeout moved: mostly it is the same.
    if (FTimeoutMs < 0) {
        FTimer->stop();
        return;
    }
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(FTimeoutMs);
    if (!FTimer->isActive() || due < FTimerDue - std::chrono::milliseconds(1) ||
        due > FTimerDue + std::chrono::milliseconds(1)) {
        FTimer->start(FTimeoutMs);
        FTimerDue = due;
    }
}

bool TPulseLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    if (FShared != nullptr) {
        const bool blocking = std::exchange(FBlocking, true);
        const bool result = FShared->RunUntil(done, timeout);
        FBlocking = blocking;
        return result;
    }
    if (done() || FInside) {
        return done();
    }
    FInside = true;
    FBlocking = true;
    FDeadline = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < FDeadline) {
        Round();
    }
    FBlocking = false;
    FInside = false;
    // What the rounds changed is watched once the event loop runs again.
    FTimer->start(0);
    return done();
}

} // namespace orlavec
