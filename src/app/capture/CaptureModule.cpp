// The capture module (orlavec-capture.so): --headless and --list-devices, without the window
// system.
#include "app/ModeModules.h"
#include "app/capture/HeadlessMonitor.h"
#include "audio/BackendFactory.h"

#include <QCoreApplication>

using namespace orlavec;

int OrlavecRunCapture(int argc, char** argv, const TCommandLine& options,
                      const char* executablePath) {
    // Qt's own event loop rather than GLib's, which nothing here needs: the monitor wakes for
    // every piece of sound, and on GLib's loop it was charged a fifth to four fifths more CPU for
    // the same wake-ups.
    // The choice is read once, as the application starts; the programs that the events
    // launch get the environment as it was. Whoever set the variable has it as they set it.
    const bool userChose = qEnvironmentVariableIsSet("QT_NO_GLIB");
    if (!userChose) {
        qputenv("QT_NO_GLIB", "1");
    }
    QCoreApplication app(argc, argv);
    if (!userChose) {
        qunsetenv("QT_NO_GLIB");
    }
    const auto backend = CreateCaptureBackend();
    if (options.Mode == TRunMode::ListDevices) {
        return RunListDevices(*backend);
    }
    return RunHeadless(options, QString::fromLocal8Bit(executablePath), *backend);
}
