// The window module (orlavec-window.so): runs the program with its window.
#include "app/ModeModules.h"

#include "app/window/MainWindow.h"
#include "audio/BackendFactory.h"
#include "core/ConfigFile.h"

#include <QApplication>
#include <QByteArray>
#include <QFileInfo>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

using namespace orlavec;

namespace {

// Whether the window system that Qt's platform plugin will use can be reached. Qt aborts
// with a long message when it cannot; the program says it in one line instead. Platforms other
// than X11 and Wayland (offscreen, VNC, ...) are left to Qt.
bool DisplayReachable() {
    QByteArray names = qgetenv("QT_QPA_PLATFORM");
    if (names.isEmpty()) {
        names = qgetenv("XDG_SESSION_TYPE") == "wayland" ? "wayland;xcb" : "xcb";
    }
    for (const QByteArray& name : names.split(';')) {
        if (name.startsWith("xcb")) {
            xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
            const bool reached = xcb_connection_has_error(connection) == 0;
            xcb_disconnect(connection);
            if (reached) {
                return true;
            }
        } else if (name.startsWith("wayland")) {
            QByteArray socket = qgetenv("WAYLAND_DISPLAY");
            if (socket.isEmpty()) {
                socket = "wayland-0";
            }
            if (!socket.startsWith('/')) {
                socket = qgetenv("XDG_RUNTIME_DIR") + '/' + socket;
            }
            if (QFileInfo::exists(QString::fromLocal8Bit(socket))) {
                return true;
            }
        } else if (!name.isEmpty()) {
            return true;
        }
    }
    return false;
}

// SIGTERM (a logout, kill), SIGINT and SIGHUP end the program as "Close" does: they arrive on
// a socket and are handled in the event loop.
int gQuitSocket[2] = {-1, -1};

void OnQuitSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(gQuitSocket[0], &byte, 1);
}

class TQuitOnSignals final {
public:
    TQuitOnSignals() {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gQuitSocket) != 0) {
            return;
        }
        FNotifier = std::make_unique<QSocketNotifier>(gQuitSocket[1], QSocketNotifier::Read);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [] {
            char byte = 0;
            [[maybe_unused]] const auto got = ::read(gQuitSocket[1], &byte, 1);
            QCoreApplication::exit(0);
        });
        struct sigaction action {};
        action.sa_handler = OnQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int s : kSignals) {
            sigaction(s, &action, nullptr);
        }
    }
    ~TQuitOnSignals() {
        if (!FNotifier) {
            return;
        }
        for (const int s : kSignals) {
            std::signal(s, SIG_DFL);
        }
        FNotifier.reset();
        ::close(gQuitSocket[0]);
        ::close(gQuitSocket[1]);
        gQuitSocket[0] = gQuitSocket[1] = -1;
    }
    TQuitOnSignals(const TQuitOnSignals&) = delete;
    TQuitOnSignals& operator=(const TQuitOnSignals&) = delete;

private:
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    std::unique_ptr<QSocketNotifier> FNotifier;
};

} // namespace

int OrlavecRunWindow(int argc, char** argv, const TCommandLine&, const char* executablePath) {
    if (!DisplayReachable()) {
        std::fputs("orlavec: No display was found; 'orlavec --headless' monitors without one.\n",
                   stderr);
        return 1;
    }
    const QString exe = QString::fromLocal8Bit(executablePath);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orlavec"));
    QApplication::setDesktopFileName(QStringLiteral("org.orlavec.Orlavec"));
    QApplication::setQuitOnLastWindowClosed(false);
    const TQuitOnSignals quitOnSignals;
    const auto backend = CreateCaptureBackend();
    const TConfigFile config = FindConfigFile(exe.toStdString());
    // The window ends before the handlers go: a second signal while it stops capture (and
    // writes "Signal Stop") does not cut that short.
    TForm1 form1({.ExecutablePath = exe,
                  .ConfigPath = QString::fromStdString(config.Path),
                  .ConfigOrigin = QString::fromStdString(config.Origin),
                  .Backend = backend.get()});
    return QApplication::exec();
}
