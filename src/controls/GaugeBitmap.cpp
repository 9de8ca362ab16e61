/*
 * Sizes, frames and copies out a gauge's off-screen image; the fit comes first, since a painter
 * needs an image that is not null.
 */
#include "controls/GaugeBitmap.h"

#include "controls/QtColor.h"

#include <QPainter>
#include <QWidget>

namespace orlavec {

bool FitGaugeBitmap(QImage& bitmap, QSize size) {
    if (bitmap.size() != size) {
        bitmap = QImage(size, QImage::Format_RGB32);
    }
    return !bitmap.isNull();
}

void DrawSunkenFrame(QPainter& p, int w, int h) {
    // The grey strips stop one pixel short, leaving the top right and bottom left corners to
    // white.
    p.fillRect(QRect(0, 0, w - 1, 1), ColorToQColor(clGray));
    p.fillRect(QRect(0, 0, 1, h - 1), ColorToQColor(clGray));
    p.fillRect(QRect(w - 1, 0, 1, h), ColorToQColor(clWhite));
    p.fillRect(QRect(0, h - 1, w, 1), ColorToQColor(clWhite));
}

void ShowGaugeBitmap(QWidget& widget, const QImage& bitmap) {
    QPainter screen(&widget);
    screen.drawImage(0, 0, bitmap);
}

} // namespace orlavec
