// The audio tests on libpulse's main loop as the thread's event loop, as the monitor without
// a window runs.
#include "audio/pulse/PulseDispatcher.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication::setEventDispatcher(new orlavec::TPulseDispatcher);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
