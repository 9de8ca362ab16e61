// The capture module (orlavec-capture.so): --headless and --list-devices, without the window
// system.
#include "app/ModeModules.h"
#include "app/capture/HeadlessMonitor.h"
#include "audio/BackendFactory.h"
#include "audio/pulse/PulseDispatcher.h"

#include <QCoreApplication>

using namespace orlavec;

int OrlavecRunCapture(int argc, char** argv, const TCommandLine& options,
                      const char* executablePath) {
    // The event loop is libpulse's main loop: the monitor wakes for every piece of sound, and
    // the sound server's stream is then served straight from its poll.
    QCoreApplication::setEventDispatcher(new TPulseDispatcher);
    QCoreApplication app(argc, argv);
    const auto backend = CreateCaptureBackend();
    if (options.Mode == TRunMode::ListDevices) {
        return RunListDevices(*backend);
    }
    return RunHeadless(options, QString::fromLocal8Bit(executablePath), *backend);
}
