/*
 * Paints a level bar into an off-screen image and copies it to the widget. The setters store their
 * value unchecked and ask for a repaint; Qt merges such requests, so several changes can cost one
 * paint. Each paint turns the values into pixel columns, fills the dark zones, covers them with
 * the lit part, then lays separators and frame on top.
 */
#include "controls/VuMeter.h"

#include "controls/GaugeBitmap.h"
#include "controls/QtColor.h"

#include <QPainter>

#include <algorithm>
#include <limits>

namespace orlavec {

namespace {

int ScaledColumn(int width, int value, int maxValue) {
    // With width 145 and scale 100, a value of 70 gives 10150 / 100 = column 101, the fraction
    // dropped. The scale must not be 0 here.
    const std::int64_t q = static_cast<std::int64_t>(width) * value / maxValue;
    return static_cast<int>(std::clamp<std::int64_t>(q, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
}

// [a, b) over the full height; an empty or reversed span draws nothing.
void FillSpan(QPainter& p, int a, int b, int height, TColor color) {
    if (b > a) {
        p.fillRect(QRect(a, 0, b - a, height), ColorToQColor(color));
    }
}

} // namespace

TVuMeterPositions VuMeterPositions(int width, int value, int maxValue, int minTrig, int maxTrig) {
    // Keeps ScaledColumn from dividing by zero. With all limits at 0 the bar shows only the unlit
    // top zone.
    if (maxValue <= 0) {
        return {0, 0, 0};
    }
    return {ScaledColumn(width, minTrig, maxValue), ScaledColumn(width, maxTrig, maxValue),
            ScaledColumn(width, value, maxValue)};
}

TVuMeter::TVuMeter(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted each time, so nothing beneath needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kDefaultWidth, kDefaultHeight);
    update();
}

TVuMeter::~TVuMeter() = default;

void TVuMeter::SetValue(int value) {
    FValue = value;
    update();
}

void TVuMeter::SetMaxValue(int value) {
    FMaxValue = value;
    update();
}

void TVuMeter::SetMinTrig(int value) {
    FMinTrig = value;
    update();
}

void TVuMeter::SetMaxTrig(int value) {
    FMaxTrig = value;
    update();
}

void TVuMeter::SetLedSize(std::uint8_t value) {
    FLedSize = value;
    update();
}

void TVuMeter::DrawBitmap() {
    const int w = width();
    const int h = height();
    if (!FitGaugeBitmap(FBitmap, QSize(w, h))) {
        return;
    }
    const TVuMeterPositions x = VuMeterPositions(w, FValue, FMaxValue, FMinTrig, FMaxTrig);

    QPainter p(&FBitmap);
    FillSpan(p, 0, x.XLo, h, clGreen);
    FillSpan(p, x.XLo, x.XHi, h, clOlive);
    FillSpan(p, x.XHi, w, h, clMaroon);
    // Lime covers the whole lit part first, and the higher zones then paint over it from their own
    // start. At value 80 with the default settings and width, columns 101 to 115 turn yellow.
    FillSpan(p, 0, x.XV, h, clLime);
    if (FValue > FMinTrig) {
        FillSpan(p, x.XLo, x.XV, h, clYellow);
    }
    if (FValue > FMaxTrig) {
        FillSpan(p, x.XHi, x.XV, h, clRed);
    }
    // Size 0 means no separators; the loop would not advance with it.
    if (FLedSize != 0) {
        for (int col = 0; col <= w; col += FLedSize) {
            FillSpan(p, col, col + 1, h, clBlack);
        }
    }
    DrawSunkenFrame(p, w, h);
}

void TVuMeter::paintEvent(QPaintEvent* /*event*/) {
    DrawBitmap();
    ShowGaugeBitmap(*this, FBitmap);
}

} // namespace orlavec
