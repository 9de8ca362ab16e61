#include "audio/WaveInput.h"

#include <QApplication>

#include <gtest/gtest.h>

// A QApplication, so that the error box can be shown; offscreen even when the test list
// is read at build time, outside the test environment.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // As in the window: failures show their box.
    orlavec::SetWaveErrorHook(orlavec::ShowWaveErrorBox);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
