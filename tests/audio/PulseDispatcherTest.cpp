// Qt's event loop on libpulse's main loop: Qt's timers, notifiers and posted events behave as
// on Qt's own loop, a handler may wait for the server by running the loop alone, and libpulse's
// own events share the one poll. This executable's main installs the dispatcher; the tests of
// TPulseLoop run here a second time, on the shared loop.
#include "audio/pulse/PulseDispatcher.h"
#include "AudioTestSupport.h"
#include "LoopTestSupport.h"
#include "audio/pulse/PulseLoop.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace orlavec;
using namespace orlavec::test;

TEST(PulseDispatcherTest, IsTheEventLoopOfThisThread) {
    ASSERT_NE(TPulseDispatcher::OfThisThread(), nullptr);
    TPulseLoop loop;
    EXPECT_EQ(loop.Api(), TPulseDispatcher::OfThisThread()->Api());
}

// In the order they are due, never before, and a stopped timer not at all.
TEST(PulseDispatcherTest, TimersFireInOrderAndNotBeforeTheirTime) {
    QElapsedTimer elapsed;
    elapsed.start();
    std::vector<std::pair<std::string, qint64>> fired;
    QTimer::singleShot(60, [&] { fired.emplace_back("60", elapsed.elapsed()); });
    QTimer::singleShot(20, [&] { fired.emplace_back("20", elapsed.elapsed()); });
    QTimer stopped;
    stopped.setSingleShot(true);
    QObject::connect(&stopped, &QTimer::timeout, [&] { fired.emplace_back("stopped", 0); });
    stopped.start(30);
    int ticks = 0;
    QTimer periodic;
    QObject::connect(&periodic, &QTimer::timeout, [&] { ++ticks; });
    periodic.start(10);
    EXPECT_GT(stopped.remainingTime(), 0);
    EXPECT_LE(stopped.remainingTime(), 30);
    stopped.stop();

    EXPECT_TRUE(PumpUntil([&] { return fired.size() >= 2; }, 5000));
    PumpFor(50);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].first, "20");
    EXPECT_GE(fired[0].second, 20);
    EXPECT_EQ(fired[1].first, "60");
    EXPECT_GE(fired[1].second, 60);
    // A periodic timer goes on firing, without catching up on the ticks it fell behind by.
    EXPECT_GE(ticks, 3);
    EXPECT_LE(ticks, elapsed.elapsed() / 10 + 1);
}

// A handler that stops or restarts timers due in the same turn: a stopped one does not fire,
// a restarted one fires at its new time.
TEST(PulseDispatcherTest, AHandlerMayStopOrRestartTimersDueWithIt) {
    QTimer first, second, third;
    for (QTimer* t : {&first, &second, &third}) {
        t->setSingleShot(true);
    }
    std::vector<std::string> fired;
    QElapsedTimer elapsed;
    qint64 thirdAt = 0;
    QObject::connect(&first, &QTimer::timeout, [&] {
        fired.push_back("first");
        second.stop();
        third.start(40);
        elapsed.start();
    });
    QObject::connect(&second, &QTimer::timeout, [&] { fired.push_back("second"); });
    QObject::connect(&third, &QTimer::timeout, [&] {
        fired.push_back("third");
        thirdAt = elapsed.elapsed();
    });
    first.start(10);
    second.start(10);
    third.start(10);
    ::usleep(30 * 1000); // all three are due by the time the loop runs

    EXPECT_TRUE(PumpUntil([&] { return fired.size() >= 2; }, 5000));
    PumpFor(30);
    EXPECT_EQ(fired, (std::vector<std::string>{"first", "third"}));
    EXPECT_GE(thirdAt, 40);
}

// Started again in place, a timer keeps its id and fires at its new time only; one that is
// not registered is left to QBasicTimer.
TEST(PulseDispatcherTest, ATimerRestartedInPlaceFiresAtItsNewTime) {
    TPulseDispatcher* loop = TPulseDispatcher::OfThisThread();
    QElapsedTimer elapsed;
    std::vector<qint64> fired;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { fired.push_back(elapsed.elapsed()); });
    timer.start(20);
    const int id = timer.timerId();
    ::usleep(10 * 1000);
    elapsed.start();
    ASSERT_TRUE(loop->RestartTimer(id, 80));
    EXPECT_EQ(timer.timerId(), id);
    EXPECT_GT(loop->remainingTime(id), 40);
    EXPECT_TRUE(PumpUntil([&] { return !fired.empty(); }, 5000));
    PumpFor(30);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_GE(fired[0], 80);
    EXPECT_FALSE(loop->RestartTimer(id, 10)); // a single shot is gone once it fired
}

// Every handler of a turn gets the one time of that turn, however long the turn takes; the
// next turn has its own, and outside a turn the clock runs.
TEST(PulseDispatcherTest, EachTurnHasOneTime) {
    TPulseDispatcher* loop = TPulseDispatcher::OfThisThread();
    const auto outside = loop->Now();
    ::usleep(2 * 1000);
    EXPECT_GT(loop->Now(), outside);

    std::vector<std::chrono::steady_clock::time_point> seen;
    QTimer::singleShot(10, [&] {
        seen.push_back(loop->Now());
        ::usleep(3 * 1000);
        seen.push_back(loop->Now());
    });
    QTimer::singleShot(30, [&] {
        seen.push_back(loop->Now());
        QCoreApplication::exit(0);
    });
    ASSERT_EQ(ExecWithin(5000), 0);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], seen[1]);
    // Its own: later than the first turn's, even with that turn's 3 ms counted.
    EXPECT_GT(seen[2] - seen[0], std::chrono::milliseconds(10));
}

// A descriptor that stays ready wakes every turn before its time is up; a timer still fires
// once it is due, not before.
TEST(PulseDispatcherTest, ATimerFiresWhileADescriptorStaysReady) {
    TPipe pipe;
    ASSERT_EQ(::write(pipe.Fd[1], "x", 1), 1); // never read
    QElapsedTimer elapsed;
    elapsed.start();
    int woken = 0;
    QSocketNotifier reader(pipe.Fd[0], QSocketNotifier::Read);
    QObject::connect(&reader, &QSocketNotifier::activated, [&] {
        ++woken;
        if (elapsed.elapsed() > 3000) {
            QCoreApplication::exit(98); // the timer starved
        }
    });
    qint64 firedAt = -1;
    QTimer::singleShot(30, [&] {
        firedAt = elapsed.elapsed();
        QCoreApplication::exit(0);
    });
    ASSERT_EQ(ExecWithin(5000), 0);
    EXPECT_GE(firedAt, 30);
    EXPECT_GT(woken, 1);
}

// Qt's posted events go out on the next turn, and none is left behind when turns skip the
// sending: not even an object deleted later from a handler that then ran a loop of its own,
// which Qt holds back, without posting anything, until that handler has returned.
TEST(PulseDispatcherTest, PostedEventsAndDeferredDeletesGoOut) {
    bool ran = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(PumpUntil([&] { return ran; }, 2000));

    QPointer<QObject> doomed = new QObject;
    bool deletedInside = false;
    bool checked = false;
    QTimer::singleShot(10, [&] {
        doomed->deleteLater();
        QEventLoop inner;
        QTimer quit;
        quit.setSingleShot(true);
        QObject::connect(&quit, &QTimer::timeout, &inner, &QEventLoop::quit);
        quit.start(30);
        inner.exec();
        deletedInside = doomed.isNull();
    });
    // A plain timer: it posts nothing that would send the held-back event along with it.
    QTimer::singleShot(200, [&] {
        checked = true;
        QCoreApplication::exit(doomed.isNull() ? 0 : 1);
    });
    EXPECT_EQ(ExecWithin(10000), 0);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(deletedInside);
    EXPECT_TRUE(doomed.isNull());
}

TEST(PulseDispatcherTest, NotifiersFireWhenTheirDescriptorIsReady) {
    TPipe pipe;
    QSocketNotifier reader(pipe.Fd[0], QSocketNotifier::Read);
    std::string read;
    QObject::connect(&reader, &QSocketNotifier::activated, [&](QSocketDescriptor fd) {
        char byte = 0;
        if (::read(static_cast<int>(fd), &byte, 1) == 1) {
            read += byte;
        }
    });
    int writable = 0;
    QSocketNotifier writer(pipe.Fd[1], QSocketNotifier::Write);
    QObject::connect(&writer, &QSocketNotifier::activated, [&] {
        ++writable;
        writer.setEnabled(false);
    });

    PumpFor(30);
    EXPECT_EQ(read, "");
    EXPECT_EQ(writable, 1);

    ASSERT_EQ(::write(pipe.Fd[1], "ab", 2), 2);
    EXPECT_TRUE(PumpUntil([&] { return read == "ab"; }, 2000));

    // Disabled, it is not told; enabled again, it is.
    reader.setEnabled(false);
    ASSERT_EQ(::write(pipe.Fd[1], "c", 1), 1);
    PumpFor(30);
    EXPECT_EQ(read, "ab");
    reader.setEnabled(true);
    EXPECT_TRUE(PumpUntil([&] { return read == "abc"; }, 2000));
    EXPECT_EQ(writable, 1);
}

// Two notifiers ready at once, whichever is told first deleting the other: the other is not
// told.
TEST(PulseDispatcherTest, ANotifierDeletedByAnotherReadyOneIsNotTold) {
    TPipe pipes[2];
    std::unique_ptr<QSocketNotifier> notifiers[2];
    int told[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        notifiers[i] = std::make_unique<QSocketNotifier>(pipes[i].Fd[0], QSocketNotifier::Read);
        QObject::connect(notifiers[i].get(), &QSocketNotifier::activated, [&, i] {
            ++told[i];
            notifiers[i]->setEnabled(false);
            notifiers[1 - i].reset();
        });
        ASSERT_EQ(::write(pipes[i].Fd[1], "x", 1), 1);
    }
    EXPECT_TRUE(PumpUntil([&] { return told[0] + told[1] > 0; }, 2000));
    PumpFor(30);
    EXPECT_EQ(told[0] + told[1], 1);
}

// The loop waits in its poll without any timer; an event posted from another thread wakes
// it, and exit() ends exec().
TEST(PulseDispatcherTest, AnotherThreadWakesTheWaitingLoop) {
    bool ran = false;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                ran = true;
                QCoreApplication::exit(3);
            },
            Qt::QueuedConnection);
    });
    const int code = ExecWithin(10000);
    poster.join();
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(ran);
}

// A handler of Qt's, such as a retry that opens the device again, may wait for the server by
// running the loop alone; inside libpulse's own callbacks the loop does not run again.
TEST(PulseDispatcherTest, AHandlerMayRunTheLoopAloneButACallbackMayNot) {
    TPulseLoop loop;
    pa_mainloop_api* api = loop.Api();
    bool fired = false;
    pa_time_event* timer = SetAfter(api, 50, fired);
    int otherTimer = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { ++otherTimer; });
    int waited = -1;
    int otherDuringWait = -1;
    QTimer::singleShot(0, [&] {
        other.start(5);
        waited = loop.RunUntil([&] { return fired; }, std::chrono::seconds(5)) ? 1 : 0;
        otherDuringWait = otherTimer;
    });
    EXPECT_TRUE(PumpUntil([&] { return waited >= 0; }, 5000));
    EXPECT_EQ(waited, 1);
    EXPECT_EQ(otherDuringWait, 0);
    EXPECT_TRUE(PumpUntil([&] { return otherTimer > 0; }, 2000));
    api->time_free(timer);

    struct TInside {
        TPulseLoop& Loop;
        qint64 Took = -1;
        bool Result = true;
    } inside{loop};
    pa_defer_event* defer = api->defer_new(
        api,
        [](pa_mainloop_api* a, pa_defer_event* e, void* userdata) {
            auto* c = static_cast<TInside*>(userdata);
            a->defer_enable(e, 0);
            QElapsedTimer took;
            took.start();
            c->Result = c->Loop.RunUntil([] { return false; }, std::chrono::seconds(2));
            c->Took = took.elapsed();
        },
        &inside);
    EXPECT_TRUE(PumpUntil([&] { return inside.Took >= 0; }, 5000));
    EXPECT_FALSE(inside.Result);
    EXPECT_LT(inside.Took, 1000);
    api->defer_free(defer);
}
