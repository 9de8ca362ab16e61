// What the tests of the libpulse loops share: a pipe, times and flags on the loop, and the
// application's event loop run with a time limit.
#pragma once

#include <pulse/mainloop-api.h>
#include <pulse/timeval.h>

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

namespace orlavec::test {

struct TPipe {
    TPipe() { EXPECT_EQ(::pipe(Fd), 0); }
    ~TPipe() {
        ::close(Fd[0]);
        ::close(Fd[1]);
    }
    TPipe(const TPipe&) = delete;
    TPipe& operator=(const TPipe&) = delete;
    int Fd[2] = {-1, -1};
};

// The wall-clock time `ms` from now, as libpulse's time events take it.
inline timeval In(int ms) {
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(ms) * PA_USEC_PER_MSEC);
    return when;
}

// A time event of the loop that sets `fired` in `ms`; the caller frees it.
inline pa_time_event* SetAfter(pa_mainloop_api* api, int ms, bool& fired) {
    const timeval when = In(ms);
    return api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            *static_cast<bool*>(userdata) = true;
        },
        &fired);
}

// Runs the application's event loop until exit(), or ends it with 99 after `ms`, so that a
// hang fails rather than blocks the run. The limit is a plain timer: it posts nothing.
inline int ExecWithin(int ms) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(ms);
    return QCoreApplication::exec();
}

} // namespace orlavec::test
