#pragma once

#include "core/Colors.h"

#include <QColor>
#include <QRgb>

// TColor keeps red in the low byte; Qt keeps it in the high byte of the RGB triple.
namespace orlavec {

constexpr QRgb ColorToRgb(TColor c) {
    return 0xFF000000u | (static_cast<QRgb>(GetRValue(c)) << 16) |
           (static_cast<QRgb>(GetGValue(c)) << 8) | static_cast<QRgb>(GetBValue(c));
}

inline QColor ColorToQColor(TColor c) {
    return QColor::fromRgb(ColorToRgb(c));
}

constexpr TColor RgbToColor(QRgb rgb) {
    return static_cast<TColor>(qRed(rgb)) | (static_cast<TColor>(qGreen(rgb)) << 8) |
           (static_cast<TColor>(qBlue(rgb)) << 16);
}

inline TColor QColorToColor(const QColor& c) {
    return RgbToColor(c.rgb());
}

} // namespace orlavec
