#include "core/MagneticSnap.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace orlavec {

namespace {

// Coordinates from a settings file can be anything; sums are taken in 64 bits so that no
// comparison overflows, and results are brought back into the int range.
using I = std::int64_t;

int Narrow(I v) {
    return static_cast<int>(std::clamp<I>(v, INT_MIN, INT_MAX));
}

struct TSpan {
    I Pos;
    I Size;
};

// One direction of the adjustment: the left and right tests, or the top and bottom ones.
TSpan AdjustSpan(I pos, I size, I low, I high, I d, bool sizing, I minimum) {
    const I oldEnd = pos + size;
    I p = pos;
    I s = size;
    if (low + d >= p) {
        p = low;
        if (sizing && p + s != oldEnd) {
            s = oldEnd - p;
        }
    }
    if (p + s >= high - d) {
        if (sizing) {
            s = high - p;
        } else {
            p = high - s;
        }
    }
    if (sizing && s < std::min(minimum, size)) {
        return AdjustSpan(pos, size, low, high, d, false, minimum);
    }
    return {p, s};
}

} // namespace

TWindowPos MagnetAdjust(const TWindowPos& requested, const TWorkArea& work, int deltaMagnet,
                        bool sizingMode, TWindowSize minimum) {
    const TSpan x = AdjustSpan(requested.X, requested.CX, work.Left, work.Right, deltaMagnet,
                               sizingMode, minimum.CX);
    const TSpan y = AdjustSpan(requested.Y, requested.CY, work.Top, work.Bottom, deltaMagnet,
                               sizingMode, minimum.CY);
    return {Narrow(x.Pos), Narrow(y.Pos), Narrow(x.Size), Narrow(y.Size)};
}

TWindowPos PlaceWindow(const TWindowPos& wanted, const TWorkArea& work, int deltaMagnet,
                       TWindowSize minimum) {
    const auto fit = [](I size, I least, I room) { return std::max(least, std::min(size, room)); };
    TWindowPos placed = wanted;
    placed.CX = Narrow(fit(wanted.CX, minimum.CX, I{work.Right} - work.Left));
    placed.CY = Narrow(fit(wanted.CY, minimum.CY, I{work.Bottom} - work.Top));
    placed = MagnetAdjust(placed, work, deltaMagnet, false);
    // A window larger than the work area keeps its title bar and left edge on the screen.
    placed.X = std::max(placed.X, work.Left);
    placed.Y = std::max(placed.Y, work.Top);
    return placed;
}

} // namespace orlavec
