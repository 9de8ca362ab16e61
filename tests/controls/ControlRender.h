#pragma once

#include "Colors.h"
#include "QtColor.h"

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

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
    return image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")) &&
           big.save(dir + QLatin1Char('/') + name + QStringLiteral("-x4.png"));
}

} // namespace orlavec::test
