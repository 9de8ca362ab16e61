// The capture module (orlavec-capture.so): --headless and --list-devices, without the window
// system.
#include "app/ModeModules.h"
#include "app/capture/HeadlessMonitor.h"
#include "audio/BackendFactory.h"

#include <QCoreApplication>

using namespace orlavec;

int OrlavecRunCapture(int argc, char** argv, const TCommandLine& options,
                      const char* executablePath) {
    QCoreApplication app(argc, argv);
    const auto backend = CreateCaptureBackend();
    if (options.Mode == TRunMode::ListDevices) {
        return RunListDevices(*backend);
    }
    return RunHeadless(options, QString::fromLocal8Bit(executablePath), *backend);
}
