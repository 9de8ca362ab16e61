// The capture module (orlavec-capture.so): --headless and --list-devices, without the window
// system.
#include "app/ModeModules.h"
#include "app/capture/HeadlessMonitor.h"

#include <QCoreApplication>

using namespace orlavec;

int OrlavecRunCapture(int argc, char** argv, const TCommandLine& options,
                      const char* executablePath) {
    QCoreApplication app(argc, argv);
    if (options.Mode == TRunMode::ListDevices) {
        return RunListDevices();
    }
    return RunHeadless(options, QString::fromLocal8Bit(executablePath));
}
