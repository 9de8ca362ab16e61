// libpulse's main loop run by the Qt event loop: descriptors and timers fire only when the
// event loop runs, a wait runs the loop alone, and notices reach the component in order once
// the library's callbacks have returned, followed by word of the sound heard.
#include "audio/pulse/PulseLoop.h"
#include "AudioTestSupport.h"
#include "LoopTestSupport.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace orlavec;
using namespace orlavec::test;

namespace {

// Records the notices it is sent (their buffers stand for their order), and calls OnNotice
// for each if set.
class TNoticeTarget final : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == TWaveInNotice::EventType()) {
            Got.push_back(static_cast<TWaveInNotice*>(e)->Header);
            if (OnNotice) {
                OnNotice();
            }
            return true;
        }
        return QObject::event(e);
    }
    std::vector<WAVEHDR*> Got;
    std::function<void()> OnNotice;
};

} // namespace

TEST(PulseLoopTest, DescriptorsAndTimersFireWhenTheEventLoopRuns) {
    TPulseLoop loop;
    pa_mainloop_api* api = loop.Api();
    TPipe pipe;
    struct TSeen {
        std::string Read;
        bool Timer = false;
    } seen;
    pa_io_event* io = api->io_new(
        api, pipe.Fd[0], PA_IO_EVENT_INPUT,
        [](pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* userdata) {
            char byte = 0;
            if (::read(fd, &byte, 1) == 1) {
                static_cast<TSeen*>(userdata)->Read += byte;
            }
        },
        &seen);
    const timeval when = In(30);
    pa_time_event* timer = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            static_cast<TSeen*>(userdata)->Timer = true;
        },
        &seen);

    ASSERT_EQ(::write(pipe.Fd[1], "a", 1), 1);
    ::usleep(50 * 1000);
    // No thread of its own: nothing has run yet.
    EXPECT_EQ(seen.Read, "");
    EXPECT_FALSE(seen.Timer);

    EXPECT_TRUE(PumpUntil([&] { return seen.Read == "a" && seen.Timer; }, 2000));
    ASSERT_EQ(::write(pipe.Fd[1], "b", 1), 1);
    EXPECT_TRUE(PumpUntil([&] { return seen.Read == "ab"; }, 2000));
    api->io_free(io);
    api->time_free(timer);
}

TEST(PulseLoopTest, AWaitRunsTheLoopAloneUntilDoneOrTimeUp) {
    TPulseLoop loop;
    pa_mainloop_api* api = loop.Api();
    bool fired = false;
    pa_time_event* timer = SetAfter(api, 50, fired);
    bool qtRan = false;
    QTimer::singleShot(0, [&] { qtRan = true; });

    EXPECT_TRUE(loop.RunUntil([&] { return fired; }, std::chrono::seconds(2)));
    EXPECT_FALSE(qtRan); // the rest of the thread waited

    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(loop.RunUntil([] { return false; }, std::chrono::milliseconds(100)));
    EXPECT_GE(elapsed.elapsed(), 100);
    PumpFor(20);
    EXPECT_TRUE(qtRan);
    api->time_free(timer);
}

// Sound heard during a run is told once at its end, after the run's notices.
TEST(PulseLoopTest, NoticesComeInOrderOnceTheCallbacksHaveReturned) {
    TPulseLoop loop;
    pa_mainloop_api* api = loop.Api();
    TNoticeTarget target;
    std::vector<std::size_t> heard; // the notices handled by then
    loop.SetOnHeard([&] { heard.push_back(target.Got.size()); });
    WAVEHDR first{}, second{}, third{};
    struct TContext {
        TPulseLoop& Loop;
        TNoticeTarget& Target;
        WAVEHDR* Headers[2];
        std::size_t SeenInside = 99;
    } context{loop, target, {&first, &second}};
    pa_defer_event* defer = api->defer_new(
        api,
        [](pa_mainloop_api* a, pa_defer_event* e, void* userdata) {
            auto* c = static_cast<TContext*>(userdata);
            a->defer_enable(e, 0);
            for (WAVEHDR* header : c->Headers) {
                c->Loop.Deliver(&c->Target, HWAVEIN{}, header, MMSYSERR_NOERROR);
                c->Loop.Heard();
            }
            c->SeenInside = c->Target.Got.size();
        },
        &context);

    EXPECT_TRUE(PumpUntil([&] { return target.Got.size() == 2; }, 2000));
    EXPECT_EQ(context.SeenInside, 0u);
    EXPECT_EQ(target.Got, (std::vector<WAVEHDR*>{&first, &second}));
    EXPECT_EQ(heard, std::vector<std::size_t>{2});

    // From a caller's own call: not during it, but in the event loop's next turn.
    loop.Deliver(&target, HWAVEIN{}, &third, MMSYSERR_NOERROR);
    EXPECT_EQ(target.Got.size(), 2u);
    EXPECT_TRUE(PumpUntil([&] { return target.Got.size() == 3; }, 2000));
    EXPECT_EQ(target.Got.back(), &third);
    EXPECT_EQ(heard.size(), 1u); // nothing was heard since
    api->defer_free(defer);
}

// An object that a notice's handler deletes later goes at the next turn, whether the notice
// came from the library's callbacks in a turn of the running event loop or of processEvents()
// called by hand.
TEST(PulseLoopTest, AnObjectAHandlerDeletesLaterGoesAtTheNextTurn) {
    for (const bool eventLoop : {true, false}) {
        SCOPED_TRACE(eventLoop ? "event loop" : "processEvents");
        TPulseLoop loop;
        pa_mainloop_api* api = loop.Api();
        QPointer<QObject> doomed = new QObject;
        TNoticeTarget target;
        target.OnNotice = [&] { doomed->deleteLater(); };
        WAVEHDR header{};
        struct TContext {
            TPulseLoop& Loop;
            TNoticeTarget& Target;
            WAVEHDR* Header;
        } context{loop, target, &header};
        pa_defer_event* defer = api->defer_new(
            api,
            [](pa_mainloop_api* a, pa_defer_event* e, void* userdata) {
                auto* c = static_cast<TContext*>(userdata);
                a->defer_enable(e, 0);
                c->Loop.Deliver(&c->Target, HWAVEIN{}, c->Header, MMSYSERR_NOERROR);
            },
            &context);
        if (eventLoop) {
            // Plain timers: they post nothing that would send the deletion along.
            QTimer check;
            QObject::connect(&check, &QTimer::timeout, [&] {
                if (!target.Got.empty() && doomed.isNull()) {
                    QCoreApplication::exit(0);
                }
            });
            check.start(5);
            EXPECT_EQ(ExecWithin(2000), 0);
        } else {
            EXPECT_TRUE(PumpUntil([&] { return !target.Got.empty() && doomed.isNull(); }, 2000));
        }
        EXPECT_EQ(target.Got.size(), 1u);
        api->defer_free(defer);
    }
}

TEST(PulseLoopTest, ANoticeForATargetThatIsGoneIsDropped) {
    TPulseLoop loop;
    auto target = std::make_unique<TNoticeTarget>();
    TNoticeTarget other;
    WAVEHDR header{};
    loop.Deliver(target.get(), HWAVEIN{}, &header, MMSYSERR_NOERROR);
    loop.Deliver(&other, HWAVEIN{}, &header, MMSYSERR_NOERROR);
    target.reset();
    EXPECT_TRUE(PumpUntil([&] { return other.Got.size() == 1; }, 2000));
}
