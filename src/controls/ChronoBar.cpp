/*
 * Paints a clock reading with a progress bar laid over it, and passes mouse events on as signals.
 * The setters store a value and ask for a repaint; paintEvent then has DrawBitmap rebuild the
 * whole picture from the stored values. The free functions do the arithmetic without the widget:
 * the shown value comes first, and both the reading and the bar's span derive from it, so the two
 * agree.
 */
#include "controls/ChronoBar.h"

#include "controls/GaugeBitmap.h"
#include "controls/QtColor.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orlavec {

namespace {

constexpr long long kMsPerDay = 86'400'000;
constexpr double kMaxReading = std::numeric_limits<std::int32_t>::max();
// Far beyond any control's width, yet small enough that W - e cannot overflow.
constexpr double kMaxColumn = 1 << 30;

// Nearest whole number, halves to even (the default rounding mode), pinned to ±kMaxColumn.
int RoundColumn(double x) {
    // std::clamp lets NaN through, and converting NaN to int is undefined.
    if (std::isnan(x)) {
        return 0;
    }
    return static_cast<int>(std::nearbyint(std::clamp(x, -kMaxColumn, kMaxColumn)));
}

// `width` is a minimum, so longer numbers are not cut: 7 at width 2 gives 07, 12 at width 1 gives
// 12.
QString Digits(long long value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// `letter` must be lower case, as the format's characters are lowered before comparing. A longer
// run is left for the next call: hhh at 7 o'clock is hh then h, giving 077.
int RunLength(const QString& format, qsizetype i, QChar letter, int most) {
    int n = 0;
    while (n < most && i + n < format.size() && format.at(i + n).toLower() == letter) {
        ++n;
    }
    return n;
}

} // namespace

double ChronoShownValue(double position, double duration, bool decCount) {
    const double v = decCount ? duration - position : position;
    return v >= 0 ? v : 0;
}

QString FormatTimeOfDay(const QString& format, long long ms) {
    ms %= kMsPerDay;
    // The remainder keeps the sign of `ms`: -1 becomes 86399999, the last millisecond of the day.
    if (ms < 0) {
        ms += kMsPerDay;
    }
    const long long hour = ms / 3'600'000;
    const long long minute = ms / 60'000 % 60;
    const long long second = ms / 1'000 % 60;
    const long long milli = ms % 1'000;

    QString out;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        const QChar lower = c.toLower();
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // A quote that is never closed takes the rest of the format; `i` then lies past the
            // end and the loop stops.
            const qsizetype end = format.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? format.size() : end;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
        } else if (lower == QLatin1Char('h') || lower == QLatin1Char('n') ||
                   lower == QLatin1Char('s')) {
            const int n = RunLength(format, i, lower, 2);
            const long long part = lower == QLatin1Char('h')   ? hour
                                   : lower == QLatin1Char('n') ? minute
                                                               : second;
            out += Digits(part, n);
            i += n;
        } else if (lower == QLatin1Char('z')) {
            // Two letters count as two single ones: zz at 7 ms gives 77.
            const int n = RunLength(format, i, lower, 3) == 3 ? 3 : 1;
            out += Digits(milli, n);
            i += n;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

QString ChronoReading(double shown, const QString& dateTimeFormat, bool showMillisec,
                      bool decCount) {
    // Readings past the 32-bit millisecond range (24.8 days) stop there instead of wrapping.
    const double v = std::min(shown >= 0 ? shown : 0, kMaxReading);
    const auto m = static_cast<long long>(std::nearbyint(v));
    QString reading = FormatTimeOfDay(dateTimeFormat, m % kMsPerDay);
    if (showMillisec) {
        // The tenths digit is rounded to a whole number, then an odd one goes down to even: 1370
        // ms gives 14 and reads .4, 1700 ms gives 17, then 16, and reads .6.
        auto t = static_cast<long long>(std::nearbyint(v / 100));
        if (t % 2 != 0) {
            t -= 1;
        }
        reading += QLatin1Char('.') + QString::number(t % 10);
    }
    if (decCount) {
        reading.prepend(QStringLiteral("- "));
    }
    return reading;
}

// At width 276, 30 s of 120 s make 69 columns: [0, 69) counting up, [207, 276) counting down. The
// result may pass the control's edges; DrawBitmap clips it.
TChronoSpan ChronoBarSpan(int width, double shown, double duration, bool decCount,
                          double alarmDelai) {
    const int e = duration > 0 ? RoundColumn(width * shown / duration) : 0;
    if (!decCount) {
        return {0, e};
    }
    // Below the alarm time the bar is scaled to that time instead of the duration, so it jumps to
    // nearly full width and shrinks again. With an alarm of 10 s, 2.5 s left give [207, 276). As
    // `shown` is at least 0, `alarmDelai` is above 0 here and the division holds.
    if (shown < alarmDelai && duration > alarmDelai) {
        return {RoundColumn(width - width * (shown / alarmDelai)), width};
    }
    return {width - e, width};
}

TChronoBar::TChronoBar(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted each time, so nothing beneath needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves are reported with no button held too.
    setMouseTracking(true);
    resize(kDefaultWidth, kDefaultHeight);
    update();
}

TChronoBar::~TChronoBar() = default;

// Like the other setters, it paints nothing itself: update() queues a repaint, and Qt merges
// several requests into one.
void TChronoBar::SetPosition(double value) {
    FPosition = value;
    update();
}

void TChronoBar::SetDuration(double value) {
    FDuration = value;
    update();
}

void TChronoBar::SetDecCount(bool value) {
    FDecCount = value;
    update();
}

void TChronoBar::SetColor(TColor value) {
    FColor = value;
    update();
}

void TChronoBar::SetAlarmDelai(double value) {
    FAlarmDelai = value;
    update();
}

void TChronoBar::SetProgressColor(TColor value) {
    FProgressColor = value;
    update();
}

void TChronoBar::SetDateTimeFormat(const QString& value) {
    FDateTimeFormat = value;
    update();
}

void TChronoBar::SetShowMillisec(bool value) {
    FShowMillisec = value;
    update();
}

void TChronoBar::SetNegative(bool value) {
    FNegative = value;
    update();
}

// Makes the same calls as DrawBitmap; the two must change together for the text to match the
// picture.
QString TChronoBar::Reading() const {
    return ChronoReading(ChronoShownValue(FPosition, FDuration, FDecCount), FDateTimeFormat,
                         FShowMillisec, FDecCount);
}

void TChronoBar::DrawBitmap() {
    const int w = width();
    const int h = height();
    if (!FitGaugeBitmap(FBitmap, QSize(w, h))) {
        return;
    }
    const double shown = ChronoShownValue(FPosition, FDuration, FDecCount);
    const QString text = ChronoReading(shown, FDateTimeFormat, FShowMillisec, FDecCount);

    {
        // The inner block ends this painter before the rows are edited directly.
        QPainter p(&FBitmap);
        p.fillRect(FBitmap.rect(), ColorToQColor(FColor));
        // Two-colour glyphs: the exclusive-or below then yields exactly the colours promised
        // for text over the bar, with no blended edge pixels.
        QFont f = font();
        f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::NoAntialias));
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setFont(f);
        const QFontMetrics fm(f, &FBitmap);
        const int tw = fm.horizontalAdvance(text);
        const int th = fm.height();
        const int x = w / 2 - tw / 2;
        const int y = h / 2 - th / 2;
        p.fillRect(QRect(x, y, tw, th), ColorToQColor(FColor));
        p.setPen(ColorToQColor(FProgressColor));
        // drawText takes the baseline, hence the ascent added to the top of the text.
        p.drawText(QPoint(x, y + fm.ascent()), text);
    }

    const TColor bar = FNegative ? clWhite - FProgressColor : FProgressColor;
    // Alpha is left out of the mask, so the exclusive-or keeps it. With red on white, the ground
    // under the bar turns 0x00FFFF and the text black; with FNegative the ground turns red and the
    // text white.
    const QRgb mask = ColorToRgb(bar) & 0x00FFFFFFu;
    const TChronoSpan span = ChronoBarSpan(w, shown, FDuration, FDecCount, FAlarmDelai);
    const int x1 = std::max(span.X1, 0);
    const int x2 = std::min(span.X2, w);
    if (x1 < x2 && mask != 0) {
        for (int row = 0; row < h; ++row) {
            // Relies on FBitmap having 32-bit pixels.
            auto* line = reinterpret_cast<QRgb*>(FBitmap.scanLine(row));
            for (int col = x1; col < x2; ++col) {
                line[col] ^= mask;
            }
        }
    }

    // Drawn last, so that the bar does not recolour the frame.
    QPainter p(&FBitmap);
    DrawSunkenFrame(p, w, h);
}

void TChronoBar::paintEvent(QPaintEvent* /*event*/) {
    DrawBitmap();
    ShowGaugeBitmap(*this, FBitmap);
}

// The base handler, which would ignore the event and let it go on to the parent, is not called;
// the same holds for moves and releases.
void TChronoBar::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    emit MouseDown(event->button(), event->modifiers(), at.x(), at.y());
}

void TChronoBar::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    emit MouseMove(event->modifiers(), at.x(), at.y());
}

void TChronoBar::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    emit MouseUp(event->button(), event->modifiers(), at.x(), at.y());
}

} // namespace orlavec
