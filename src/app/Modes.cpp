/*
 * Picks the Qt application object by mode: listing devices and headless monitoring run under a
 * QCoreApplication, which needs no window system, while any other mode leaves the switch and runs
 * the window under a QApplication.
 */
#include "Modes.h"

#include "ConfigFile.h"
#include "Headless.h"
#include "Unit1.h"

#include <QApplication>
#include <QCoreApplication>

using namespace orlavec;

int OrlavecRunMode(int argc, char** argv, const TCommandLine& options, const char* executablePath) {
    const QString exe = QString::fromLocal8Bit(executablePath);
    switch (options.Mode) {
    case TRunMode::ListDevices: {
        QCoreApplication app(argc, argv);
        return RunListDevices();
    }
    case TRunMode::Headless: {
        QCoreApplication app(argc, argv);
        return RunHeadless(options, exe);
    }
    default:
        break;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orlavec"));
    QApplication::setDesktopFileName(QStringLiteral("org.orlavec.Orlavec"));
    // Closing the last window leaves the event loop running until quit or exit is called.
    QApplication::setQuitOnLastWindowClosed(false);
    TForm1 form1({exe, QString::fromStdString(FindConfigFilePath(exe.toStdString()))});
    return QApplication::exec();
}
