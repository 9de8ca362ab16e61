#pragma once

#include <QImage>
#include <QSize>

class QPainter;
class QWidget;

namespace orlavec {

// The gauges draw into an off-screen bitmap of their own size and copy it to the screen in
// one block, so that a repaint never shows a half-drawn state.

// Gives the bitmap the size asked for, keeping it when it already has that size. False when
// there is nothing to draw into (an empty size).
bool FitGaugeBitmap(QImage& bitmap, QSize size);

// The sunken frame around a gauge of w by h pixels: light falls from the top left.
void DrawSunkenFrame(QPainter& p, int w, int h);

// Copies the drawn bitmap to the widget; called from its paintEvent.
void ShowGaugeBitmap(QWidget& widget, const QImage& bitmap);

} // namespace orlavec
