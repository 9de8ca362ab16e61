// A window with a magnet, for the end-to-end test on a real X server: it writes its outer and
// client bounds to the file named on the command line whenever they change, and quits after
// a minute at the latest so that a stuck test cannot leave it behind. With --no-magnet it
// shows what the window manager alone does.
#include "controls/MagneticForm.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

using namespace orlavec;

namespace {

class TBoundsReport : public QObject {
public:
    TBoundsReport(QWidget& window, QString path)
        : QObject(&window), FWindow(window), FPath(std::move(path)) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            // After the magnet's own handling of the same notice.
            QTimer::singleShot(0, this, [this] { Write(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Write() {
        const QRect f = FWindow.frameGeometry();
        const QRect g = FWindow.geometry();
        QSaveFile out(FPath);
        if (!out.open(QIODevice::WriteOnly)) {
            return;
        }
        out.write(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                      .arg(f.x())
                      .arg(f.y())
                      .arg(f.width())
                      .arg(f.height())
                      .arg(g.x())
                      .arg(g.y())
                      .arg(g.width())
                      .arg(g.height())
                      .toUtf8());
        out.commit();
    }

    QWidget& FWindow;
    QString FPath;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        return 2;
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("orlavec-magnet-e2e"));
    window.resize(261, 260);
    window.move(300, 200);
    const bool magnetic =
        argc < 3 || QString::fromLocal8Bit(argv[2]) != QLatin1String("--no-magnet");
    if (magnetic) {
        new TMagneticForm(&window);
    }
    new TBoundsReport(window, QString::fromLocal8Bit(argv[1]));
    window.show();
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}
