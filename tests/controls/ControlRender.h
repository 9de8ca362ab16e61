#pragma once

#include "controls/QtColor.h"
#include "core/Colors.h"

#include <QDir>
#include <QEvent>
#include <QImage>
#include <QString>
#include <QWidget>
#include <QtTest>

namespace orlavec::test {

// What reaches the screen: the widget's paint, through its block copy, into a fresh image
// that starts out in a colour no control paints, so an unpainted pixel shows.
inline QImage RenderWidget(QWidget& widget) {
    QImage target(widget.size(), QImage::Format_RGB32);
    target.fill(QColor(1, 2, 3));
    widget.render(&target);
    return target;
}

inline TColor PixelColor(const QImage& image, int x, int y) {
    return RgbToColor(image.pixel(x, y));
}

// Renders for a person to look at: 1:1 and enlarged four times, under $ORLAVEC_TEST_OUTPUT.
// True when both files hold exactly that picture, every pixel of it painted by the control.
inline bool SaveRender(const QImage& image, const QString& name) {
    QString dir = qEnvironmentVariable("ORLAVEC_TEST_OUTPUT");
    if (dir.isEmpty()) {
        dir = QDir::tempPath();
    }
    dir += QStringLiteral("/controls");
    if (!QDir().mkpath(dir)) {
        return false;
    }
    const QImage big =
        image.scaled(image.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    const QString bigPath = dir + QLatin1Char('/') + name + QStringLiteral("-x4.png");
    if (!image.save(path) || !big.save(bigPath)) {
        return false;
    }
    const QImage unpainted = [&] {
        QImage fill(image.size(), QImage::Format_RGB32);
        fill.fill(QColor(1, 2, 3));
        return fill;
    }();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == unpainted.pixel(0, 0)) {
                qWarning("%s: pixel (%d, %d) left unpainted", qPrintable(name), x, y);
                return false;
            }
        }
    }
    const auto same = [](const QString& file, const QImage& expected) {
        return QImage(file).convertToFormat(QImage::Format_RGB32) ==
               expected.convertToFormat(QImage::Format_RGB32);
    };
    if (!same(path, image) || !same(bigPath, big)) {
        qWarning("%s: the saved picture is not the render", qPrintable(name));
        return false;
    }
    return true;
}

class TPaintCounter : public QObject {
public:
    int Count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++Count;
        }
        return QObject::eventFilter(watched, event);
    }
};

// A property write asks for exactly one repaint, however many writes come before it.
// Failures are reported through QTest; the caller has nothing left to check afterwards.
template <class TControl, class TWrite> void VerifyWriteInvalidates(TWrite write) {
    TControl control;
    TPaintCounter counter;
    control.installEventFilter(&counter);
    control.show();
    QVERIFY(QTest::qWaitForWindowExposed(&control));
    QTRY_VERIFY(counter.Count > 0);
    QTest::qWait(50);
    const int before = counter.Count;

    // The same value, written again: still one repaint.
    write(control);
    QTRY_COMPARE(counter.Count, before + 1);

    // Many writes between two paints cost one paint.
    for (int i = 0; i < 10; ++i) {
        write(control);
    }
    QTRY_COMPARE(counter.Count, before + 2);
    QTest::qWait(50);
    QCOMPARE(counter.Count, before + 2);
}

// The off-screen bitmap is drawn over in place until the control changes size, and what
// reaches the screen is that bitmap. The control has been painted once already.
template <class TControl, class TChange>
void VerifyBitmapKept(TControl& control, TChange change, QSize newSize) {
    const uchar* bits = control.Bitmap().constBits();
    change(control);
    RenderWidget(control);
    QCOMPARE(control.Bitmap().constBits(), bits);
    control.resize(newSize);
    const QImage img = RenderWidget(control);
    QCOMPARE(control.Bitmap().size(), newSize);
    QCOMPARE(img, control.Bitmap());
}

} // namespace orlavec::test
