// The window module (orlavec-window.so): runs the program with its window.
#include "app/ModeModules.h"

#include "app/window/MainWindow.h"
#include "audio/BackendFactory.h"
#include "core/ConfigFile.h"

#include <QApplication>

using namespace orlavec;

int OrlavecRunWindow(int argc, char** argv, const TCommandLine&, const char* executablePath) {
    const QString exe = QString::fromLocal8Bit(executablePath);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orlavec"));
    QApplication::setDesktopFileName(QStringLiteral("org.orlavec.Orlavec"));
    QApplication::setQuitOnLastWindowClosed(false);
    const auto backend = CreateCaptureBackend();
    const TConfigFile config = FindConfigFile(exe.toStdString());
    TForm1 form1({.ExecutablePath = exe,
                  .ConfigPath = QString::fromStdString(config.Path),
                  .ConfigOrigin = QString::fromStdString(config.Origin),
                  .Backend = backend.get()});
    return QApplication::exec();
}
