#include "core/MagneticSnap.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace orlavec {

namespace {

// Coordinates from a settings file can be anything; sums are taken in 64 bits so that no
// comparison overflows, and results are brought back into the int range.
int Narrow(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

} // namespace

TWindowPos MagnetAdjust(const TWindowPos& requested, const TWorkArea& work, int deltaMagnet,
                        bool sizingMode) {
    using I = std::int64_t;
    const I d = deltaMagnet;
    const I oldRight = I{requested.X} + requested.CX;
    const I oldBottom = I{requested.Y} + requested.CY;
    I x = requested.X;
    I y = requested.Y;
    I cx = requested.CX;
    I cy = requested.CY;

    if (I{work.Left} + d >= x) {
        x = work.Left;
        if (sizingMode && x + cx != oldRight) {
            cx = oldRight - x;
        }
    }
    if (x + cx >= I{work.Right} - d) {
        if (sizingMode) {
            cx = I{work.Right} - x;
        } else {
            x = I{work.Right} - cx;
        }
    }
    if (I{work.Top} + d >= y) {
        y = work.Top;
        if (sizingMode && y + cy != oldBottom) {
            cy = oldBottom - y;
        }
    }
    if (y + cy >= I{work.Bottom} - d) {
        if (sizingMode) {
            cy = I{work.Bottom} - y;
        } else {
            y = I{work.Bottom} - cy;
        }
    }
    return {Narrow(x), Narrow(y), Narrow(cx), Narrow(cy)};
}

} // namespace orlavec
