/*
 * Renders a level meter to an image and compares it pixel by pixel with a second, independent
 * description of how it must look. The limits of the colour zones and the end of the lit part come
 * from VuMeterPositions, or are given as worked numbers, and VerifyMeter turns them into the
 * expected colour of each pixel. CountLeds checks the same picture in whole LEDs, so an error in
 * the column arithmetic shows twice. Further tests cover the frame, a scale of zero, repainting
 * after writes and the kept bitmap.
 */
#include "controls/VuMeter.h"
#include "ControlRender.h"

#include <QApplication>
#include <QEvent>
#include <QtTest>

#include <functional>

using namespace orlavec;
using namespace orlavec::test;

namespace {

// The meter as the main window sets it up.
void SetUpMainWindowMeter(TVuMeter& m) {
    // Most expected numbers below rest on this set-up. With integer division the zones begin at
    // 211 * 180 / 255 = 148 and 211 * 230 / 255 = 190.
    m.resize(211, 21);
    m.SetMaxValue(255);
    m.SetMinTrig(180);
    m.SetMaxTrig(230);
    m.SetLedSize(3);
}

// The colour of an inner column of a meter with limits xLo and xHi, lit below xV.
TColor ZoneColor(int x, int xLo, int xHi, int xV) {
    // The limits are half open: column xV itself is dark, xLo is already yellow and xHi already
    // red.
    const bool lit = x < xV;
    if (x < xLo) {
        return lit ? clLime : clGreen;
    }
    if (x < xHi) {
        return lit ? clYellow : clOlive;
    }
    return lit ? clRed : clMaroon;
}

// Checks every pixel of a meter of W × H with separators every `ledSize` columns.
void VerifyMeter(const QImage& img, int xLo, int xHi, int xV, int ledSize) {
    const int w = img.width();
    const int h = img.height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            TColor expected;
            // The order of these cases is the order of precedence. White comes before grey, so the
            // top right and bottom left corners are white, and the frame comes before separators
            // and zones.
            if (x == w - 1 || y == h - 1) {
                expected = clWhite;
            } else if (y == 0 || x == 0) {
                // The test for 0 must come before the remainder, which would otherwise divide by
                // zero. LedSize 0 means no separators.
                expected = clGray;
            } else if (ledSize != 0 && x % ledSize == 0) {
                expected = clBlack;
            } else {
                expected = ZoneColor(x, xLo, xHi, xV);
            }
            const TColor actual = PixelColor(img, x, y);
            if (actual != expected) {
                // QFAIL leaves only this helper: the first wrong pixel is reported and the test is
                // marked as failed, but the calling slot goes on.
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is $%3, expected $%4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(actual, 6, 16, QLatin1Char('0'))
                                     .arg(expected, 6, 16, QLatin1Char('0'))));
            }
        }
    }
}

// LED i of a meter with LedSize 3 covers columns 3i + 1 and 3i + 2.
int CountLeds(const QImage& img, TColor color) {
    int n = 0;
    // An LED counts only if its second column lies inside the frame. At width 211 the last one is
    // LED 69 with columns 208 and 209, which makes 70 LEDs.
    for (int led = 0; 3 * led + 2 < img.width() - 1; ++led) {
        // Row 10 is the middle of a meter 21 high. Both columns must match, so a half lit LED
        // counts for neither colour.
        if (PixelColor(img, 3 * led + 1, 10) == color &&
            PixelColor(img, 3 * led + 2, 10) == color) {
            ++n;
        }
    }
    return n;
}

} // namespace

class TVuMeterTest : public QObject {
    Q_OBJECT

private slots:
    void Defaults() {
        TVuMeter m;
        QCOMPARE(m.size(), QSize(145, 21));
        QCOMPARE(m.Value(), 0);
        QCOMPARE(m.MaxValue(), 100);
        QCOMPARE(m.MinTrig(), 70);
        QCOMPARE(m.MaxTrig(), 90);
        QCOMPARE(int(m.LedSize()), 3);
        // With this attribute Qt does not clear the background first, so the meter has to paint
        // every pixel itself.
        QVERIFY(m.testAttribute(Qt::WA_OpaquePaintEvent));

        // 145 * 70 / 100 is 101.5 and 145 * 90 / 100 is 130.5; both are cut down to whole columns.
        const TVuMeterPositions p = VuMeterPositions(145, 0, 100, 70, 90);
        QCOMPARE(p.XLo, 101);
        QCOMPARE(p.XHi, 130);
        VerifyMeter(RenderWidget(m), 101, 130, 0, 3);
        m.SetValue(100);
        // At full scale xV is 145, one past the last column, so every inner column is lit.
        VerifyMeter(RenderWidget(m), 101, 130, 145, 3);
    }

    void WorkedGeometry_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("xV");
        QTest::addColumn<int>("limeLeds");
        QTest::addColumn<int>("yellowLeds");
        QTest::addColumn<int>("redLeds");
        // 211 * 3 / 255 is 2, and column 0 is frame, so column 1 alone is lit and LED 0 is only
        // half lit.
        QTest::newRow("3: only column 1 lit") << 3 << 2 << 0 << 0 << 0;
        QTest::newRow("180: equal to MinTrig") << 180 << 148 << 49 << 0 << 0;
        QTest::newRow("181: first yellow column") << 181 << 149 << 49 << 0 << 0;
        QTest::newRow("200") << 200 << 165 << 49 << 6 << 0;
        // xV is 198, so the red LEDs with columns 190 and 191, 193 and 194, 196 and 197 are lit.
        QTest::newRow("240") << 240 << 198 << 49 << 14 << 3;
        // The position is not limited to the width: 211 * 257 / 255 gives 212, and the frame
        // covers the excess.
        QTest::newRow("257: above MaxValue") << 257 << 212 << 49 << 14 << 7;
        QTest::newRow("0") << 0 << 0 << 0 << 0 << 0;
        // The division cuts towards zero, so -1055 / 255 gives -4, not -5. A negative position
        // lights nothing.
        QTest::newRow("-5") << -5 << -4 << 0 << 0 << 0;
    }

    void WorkedGeometry() {
        QFETCH(int, value);
        QFETCH(int, xV);
        QFETCH(int, limeLeds);
        QFETCH(int, yellowLeds);
        QFETCH(int, redLeds);

        const TVuMeterPositions p = VuMeterPositions(211, value, 255, 180, 230);
        QCOMPARE(p.XLo, 148);
        QCOMPARE(p.XHi, 190);
        QCOMPARE(p.XV, xV);

        TVuMeter m;
        SetUpMainWindowMeter(m);
        m.SetValue(value);
        const QImage img = RenderWidget(m);
        VerifyMeter(img, 148, 190, xV, 3);
        QCOMPARE(CountLeds(img, clLime), limeLeds);
        QCOMPARE(CountLeds(img, clYellow), yellowLeds);
        QCOMPARE(CountLeds(img, clRed), redLeds);
        QCOMPARE(CountLeds(img, clBlack), 0);
        // The green zone has 49 LEDs, 0 to 48. At value 3 LED 0 has one lime and one green column,
        // so it is in neither count and 48 remain.
        QCOMPARE(CountLeds(img, clGreen) + CountLeds(img, clLime), 49 - (value == 3 ? 1 : 0));
    }

    void ZoneLimitColumns() {
        TVuMeter m;
        SetUpMainWindowMeter(m);
        m.SetValue(180);
        QImage img = RenderWidget(m);
        // Column 146 is the second column of LED 48, the last of the green zone.
        QCOMPARE(PixelColor(img, 146, 10), clLime);
        QCOMPARE(PixelColor(img, 147, 10), clBlack); // the separator before LED 49
        // At value 180 both xV and the zone limit are 148, so the first yellow column is still
        // dark. One step more moves xV to 149 and lights it.
        QCOMPARE(PixelColor(img, 148, 10), clOlive);
        m.SetValue(181);
        img = RenderWidget(m);
        QCOMPARE(PixelColor(img, 148, 10), clYellow);
        QCOMPARE(PixelColor(img, 149, 10), clOlive);
    }

    void LedSizes_data() {
        QTest::addColumn<int>("ledSize");
        QTest::newRow("0: continuous bar") << 0;
        QTest::newRow("1: every column a separator") << 1;
        QTest::newRow("5") << 5;
        QTest::newRow("7: last separator at W, outside") << 7;
    }

    void LedSizes() {
        QFETCH(int, ledSize);
        TVuMeter m;
        SetUpMainWindowMeter(m);
        // 210 is a multiple of 7, so the separator after the last LED would fall on column 210,
        // just outside the image. At 211 it would fall on the frame.
        m.resize(ledSize == 7 ? 210 : 211, 21);
        m.SetLedSize(static_cast<std::uint8_t>(ledSize));
        m.SetValue(200);
        const QImage img = RenderWidget(m);
        const int xV = m.width() * 200 / 255;
        VerifyMeter(img, m.width() * 180 / 255, m.width() * 230 / 255, xV, ledSize);
        if (ledSize == 1) {
            for (int x = 1; x < m.width() - 1; ++x) {
                QCOMPARE(PixelColor(img, x, 10), clBlack);
            }
        }
    }

    void FramePixels() {
        TVuMeter m;
        SetUpMainWindowMeter(m);
        m.SetValue(257); // lit to the edge: the frame must still win
        const QImage img = RenderWidget(m);
        for (int x = 0; x <= 209; ++x) {
            QCOMPARE(PixelColor(img, x, 0), clGray);
        }
        // The top right corner belongs to the white right edge, so the grey of the top row ends at
        // column 209.
        QCOMPARE(PixelColor(img, 210, 0), clWhite);
        for (int y = 0; y <= 19; ++y) {
            QCOMPARE(PixelColor(img, 0, y), clGray);
            QCOMPARE(PixelColor(img, 210, y), clWhite);
        }
        for (int x = 0; x <= 210; ++x) {
            QCOMPARE(PixelColor(img, x, 20), clWhite);
        }
    }

    // MaxValue divides in the position formula, so 0 has to be handled apart. Only lit colours are
    // ruled out here; the zone limits are left open.
    void WithoutScaleNothingLights() {
        TVuMeter m;
        SetUpMainWindowMeter(m);
        m.SetMaxValue(0);
        m.SetValue(100);
        const QImage img = RenderWidget(m);
        for (int x = 1; x < 210; ++x) {
            const TColor c = PixelColor(img, x, 10);
            QVERIFY(c != clLime && c != clYellow && c != clRed);
        }
    }

    void EveryWriteInvalidates_data() {
        // Each row writes back the value just read, so a setter that skips equal values does not
        // pass. The lambdas are wrapped by hand because a row's data must have exactly the
        // column's type.
        QTest::addColumn<std::function<void(TVuMeter&)>>("write");
        QTest::newRow("Value") << std::function<void(TVuMeter&)>(
            [](TVuMeter& m) { m.SetValue(m.Value()); });
        QTest::newRow("MaxValue") << std::function<void(TVuMeter&)>(
            [](TVuMeter& m) { m.SetMaxValue(m.MaxValue()); });
        QTest::newRow("MinTrig") << std::function<void(TVuMeter&)>(
            [](TVuMeter& m) { m.SetMinTrig(m.MinTrig()); });
        QTest::newRow("MaxTrig") << std::function<void(TVuMeter&)>(
            [](TVuMeter& m) { m.SetMaxTrig(m.MaxTrig()); });
        QTest::newRow("LedSize") << std::function<void(TVuMeter&)>(
            [](TVuMeter& m) { m.SetLedSize(m.LedSize()); });
    }

    void EveryWriteInvalidates() {
        QFETCH(std::function<void(TVuMeter&)>, write);
        VerifyWriteInvalidates<TVuMeter>(write);
    }

    void BitmapLivesWithTheControl() {
        TVuMeter m;
        SetUpMainWindowMeter(m);
        RenderWidget(m);
        VerifyBitmapKept(
            m, [](TVuMeter& v) { v.SetValue(120); }, QSize(300, 30));
    }

    void WriteRenders() {
        struct Shot {
            const char* Name;
            int Value;
            int LedSize;
        };
        const Shot shots[] = {{"vumeter-0", 0, 3},          {"vumeter-120", 120, 3},
                              {"vumeter-200", 200, 3},      {"vumeter-240", 240, 3},
                              {"vumeter-257", 257, 3},      {"vumeter-200-led0", 200, 0},
                              {"vumeter-200-led1", 200, 1}, {"vumeter-200-led6", 200, 6}};
        // A new meter for each shot keeps the value and LED size of one from reaching the next.
        for (const Shot& s : shots) {
            TVuMeter m;
            SetUpMainWindowMeter(m);
            m.SetValue(s.Value);
            m.SetLedSize(static_cast<std::uint8_t>(s.LedSize));
            const QImage render = RenderWidget(m);
            // What is written is the meter as it must look, and what its bitmap holds.
            const TVuMeterPositions p = VuMeterPositions(211, s.Value, 255, 180, 230);
            VerifyMeter(render, p.XLo, p.XHi, p.XV, s.LedSize);
            // QImage compares unequal when the formats differ, so the bitmap is first converted to
            // that of the render. A mismatch ends the test before this picture is saved.
            QCOMPARE(render, m.Bitmap().convertToFormat(render.format()));
            QVERIFY(SaveRender(render, QString::fromLatin1(s.Name)));
        }
    }
};

// Supplies main() with the application object that widgets need, and runs the private slots as
// tests.
QTEST_MAIN(TVuMeterTest)
#include "VuMeterTest.moc"
