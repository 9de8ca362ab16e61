/*
 * Checks a bar control that shows a time as text over a progress bar, by setting its properties
 * and then reading back the text or examining painted pixels. A slot with the _data suffix
 * supplies the rows for the slot of the same name. RenderWidget paints a bar into an image and
 * PixelColor turns one of its pixels into a TColor, so painted results can be compared with the
 * colour constants. Bars are local to their slot, so no test depends on what another one left
 * behind. The last slot also saves sample pictures after comparing their bar columns with
 * ChronoBarSpan.
 */
#include "controls/ChronoBar.h"
#include "ControlRender.h"
#include "controls/ChronoBarCountdown.h"

#include <QFontMetrics>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace orlavec;
using namespace orlavec::test;

namespace {

// NaN makes ordinary comparisons false, so a clamp written as "if below zero" would let it
// through. The rows that use it expect a reading of zero.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The bars of the event table: counting down, tenths shown, bar in the progress colour.
void SetUpRowBar(TChronoBar& bar) {
    bar.SetDecCount(true);
    bar.SetShowMillisec(true);
    bar.SetNegative(true);
}

// Pads to six digits for the failure messages, so the blue-green-red value 0x0000FF prints as
// $0000ff.
QString Hex(TColor c) {
    return QStringLiteral("$%1").arg(c, 6, 16, QLatin1Char('0'));
}

} // namespace

class TChronoBarTest : public QObject {
    Q_OBJECT

private slots:
    void Defaults() {
        TChronoBar bar;
        QCOMPARE(bar.size(), QSize(276, 21));
        QCOMPARE(bar.Position(), 0.0);
        QCOMPARE(bar.Duration(), 0.0);
        QCOMPARE(bar.DecCount(), false);
        QCOMPARE(bar.Color(), clWhite);
        QCOMPARE(bar.AlarmDelai(), 0.0);
        // TColor keeps red in the lowest byte, so this value is red and the pixel tests may
        // compare with clRed.
        QCOMPARE(bar.ProgressColor(), TColor(0x0000FF));
        QCOMPARE(bar.DateTimeFormat(), QStringLiteral("hh:nn:ss"));
        QCOMPARE(bar.ShowMillisec(), false);
        QCOMPARE(bar.Negative(), false);
        // With this attribute Qt does not clear the background before a paint, so the control has
        // to cover its whole area itself. SaveRender fails on a pixel that was left out.
        QVERIFY(bar.testAttribute(Qt::WA_OpaquePaintEvent));
        QCOMPARE(bar.Reading(), QStringLiteral("00:00:00"));
    }

    // Seconds are cut off, while tenths are rounded on the whole value, an odd count is lowered to
    // even, and the last digit is shown. So 4,940 ms gives 4 s and 49.4 tenths, rounded to 49,
    // lowered to 48, hence 04.8; 4,960 ms gives 49.6, rounded to 50, hence 04.0.
    void Readings_data() {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("decCount");
        QTest::addColumn<bool>("showMillisec");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        const QString hns = QStringLiteral("hh:nn:ss");
        QTest::newRow("4,940: tenths rounded up")
            << 4940.0 << 0.0 << false << true << hns << "00:00:04.8";
        QTest::newRow("4,960: seconds truncated, odd tenth made even")
            << 4960.0 << 0.0 << false << true << hns << "00:00:04.0";
        QTest::newRow("5,000") << 5000.0 << 0.0 << false << true << hns << "00:00:05.0";
        QTest::newRow("4,960 without tenths")
            << 4960.0 << 0.0 << false << false << hns << "00:00:04";
        // Rounding to whole milliseconds comes before the cut to seconds: 999.5 becomes 1,000 and
        // shows one second, while 999.4 becomes 999 and shows none.
        QTest::newRow("999.5: whole ms rounded, not truncated")
            << 999.5 << 0.0 << false << false << hns << "00:00:01";
        QTest::newRow("999.4") << 999.4 << 0.0 << false << false << hns << "00:00:00";
        QTest::newRow("4,950: tenths 49.5 round to 50")
            << 4950.0 << 0.0 << false << true << hns << "00:00:04.0";
        QTest::newRow("4,949.9: tenths 49.499 round to 49, made even")
            << 4949.9 << 0.0 << false << true << hns << "00:00:04.8";
        // 90,000,000 ms is one day and one hour. The hours field holds the hour of the day, so 01
        // is expected rather than 25.
        QTest::newRow("25 hours: days dropped")
            << 90'000'000.0 << 0.0 << false << false << hns << "01:00:00";
        QTest::newRow("count-up negative: clamped")
            << -300.0 << 0.0 << false << true << hns << "00:00:00.0";
        QTest::newRow("count-up NaN: clamped")
            << kNaN << 0.0 << false << false << hns << "00:00:00";
        // The time left would be -1,000 ms and is held at zero. The "- " prefix belongs to
        // counting down and stays even when nothing is left.
        QTest::newRow("count-down, Position above Duration")
            << 6000.0 << 5000.0 << true << true << hns << "- 00:00:00.0";
        QTest::newRow("count-down, Position = Duration")
            << 5000.0 << 5000.0 << true << false << hns << "- 00:00:00";
        QTest::newRow("count-down, Position 0")
            << 0.0 << 5000.0 << true << false << hns << "- 00:00:05";
        // 10,000 - 50 leaves 9,950 ms: 9 whole seconds, and 99.5 tenths rounded to 100, whose last
        // digit is 0.
        QTest::newRow("count-down, 9,950 left")
            << 50.0 << 10000.0 << true << true << hns << "- 00:00:09.0";
        // A negative Position adds to the time left: 5,000 + 1,000 = 6,000 ms, more than Duration
        // itself.
        QTest::newRow("count-down, negative Position")
            << -1000.0 << 5000.0 << true << false << hns << "- 00:00:06";
        QTest::newRow("count-down, NaN Duration")
            << 0.0 << kNaN << true << false << hns << "- 00:00:00";
        QTest::newRow("h:n:s") << 3'723'000.0 << 0.0 << false << false << "h:n:s"
                               << "1:2:3";
        // 3,723,045 ms is 1 h, 2 min, 3 s and 45 ms. Letters in single or double quotes are copied
        // as they stand, zzz pads the milliseconds to three digits and a lone z does not.
        QTest::newRow("upper case, quoted text, ms")
            << 3'723'045.0 << 0.0 << false << false << "HH'h'NN\"m\"SS.zzz z"
            << "01h02m03.045 45";
        // The tenths are added after the formatted text, so they remain even when the format
        // yields nothing.
        QTest::newRow("empty format") << 5000.0 << 0.0 << false << true << ""
                                      << ".0";
        // The value is held at 2,147,483,647 ms, which is 24 days and 73,883 s. With the days
        // dropped that is 20 h, 31 min and 23 s.
        QTest::newRow("beyond 32-bit milliseconds: pinned")
            << 1e12 << 0.0 << false << false << hns << "20:31:23";
    }

    void Readings() {
        QFETCH(double, position);
        QFETCH(double, duration);
        QFETCH(bool, decCount);
        QFETCH(bool, showMillisec);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        TChronoBar bar;
        // Position goes in while Duration is still 0, so its setter must store the value as given.
        // Clamping it there would turn the row with 9,950 left into one with 10,000 left.
        bar.SetPosition(position);
        bar.SetDuration(duration);
        bar.SetDecCount(decCount);
        bar.SetShowMillisec(showMillisec);
        bar.SetDateTimeFormat(format);
        QCOMPARE(bar.Reading(), expected);
    }

    // The bar covers columns x1 up to but not including x2. Counting up it grows from the left
    // edge, so x1 is 0; counting down it is anchored at the right edge, so x2 is the width and
    // equal values mean no bar.
    void BarExtents_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("decCount");
        QTest::addColumn<double>("alarmDelai");
        QTest::addColumn<int>("x1");
        QTest::addColumn<int>("x2");
        QTest::newRow("up, a quarter") << 276 << 1000.0 << 4000.0 << false << 0.0 << 0 << 69;
        // An exact half goes to the even neighbour: 10 * 1 / 4 = 2.5 gives 2, and 10 * 3 / 4 = 7.5
        // in the next row gives 8. Rounding halves upwards would break this row and leave the next
        // one passing.
        QTest::newRow("up, 2.5 columns halve to 2") << 10 << 1.0 << 4.0 << false << 0.0 << 0 << 2;
        QTest::newRow("up, 7.5 columns halve to 8") << 10 << 3.0 << 4.0 << false << 0.0 << 0 << 8;
        QTest::newRow("up, no Duration") << 276 << 5000.0 << 0.0 << false << 0.0 << 0 << 0;
        QTest::newRow("up, negative Duration") << 276 << 5000.0 << -10.0 << false << 0.0 << 0 << 0;
        QTest::newRow("up, past Duration: whole width")
            << 276 << 6000.0 << 5000.0 << false << 0.0 << 0 << 276;
        QTest::newRow("up, AlarmDelai ignored")
            << 276 << 1000.0 << 10000.0 << false << 2000.0 << 0 << 28;
        // The length is rounded first and then taken from the width: 276 * 3,000 / 4,000 = 207, so
        // the bar starts at 276 - 207 = 69.
        QTest::newRow("down, 3,000 of 4,000 left")
            << 276 << 1000.0 << 4000.0 << true << 0.0 << 69 << 276;
        QTest::newRow("down, full") << 276 << 0.0 << 5000.0 << true << 0.0 << 0 << 276;
        QTest::newRow("down, nothing left") << 276 << 5000.0 << 5000.0 << true << 0.0 << 276 << 276;
        QTest::newRow("down, past Duration")
            << 276 << 6000.0 << 5000.0 << true << 0.0 << 276 << 276;
        QTest::newRow("down, negative Position: whole width")
            << 276 << -1000.0 << 5000.0 << true << 0.0 << 0 << 276;
        // 3,000 left is still above AlarmDelai, so the scale is Duration: 276 * 0.3 = 82.8,
        // rounded to 83, which starts the bar at 193.
        QTest::newRow("down, AlarmDelai 2,000, 3,000 left: normal rule")
            << 276 << 7000.0 << 10000.0 << true << 2000.0 << 193 << 276;
        // Below AlarmDelai the scale changes from Duration to AlarmDelai: 1,000 of 2,000 is half
        // the width, where the normal rule would give 28 columns.
        QTest::newRow("down, AlarmDelai 2,000, 1,000 left: half width")
            << 276 << 9000.0 << 10000.0 << true << 2000.0 << 138 << 276;
        // The alarm scale needs strictly less than AlarmDelai left. At exactly 2,000 the normal
        // rule gives 276 * 0.2 = 55.2, rounded to 55, and a start at 221; the alarm scale would
        // fill the bar.
        QTest::newRow("down, AlarmDelai 2,000, 2,000 left: normal rule")
            << 276 << 8000.0 << 10000.0 << true << 2000.0 << 221 << 276;
        // An AlarmDelai equal to Duration is ignored. Either scale gives 28 columns here, so the
        // start is 248 both ways.
        QTest::newRow("down, AlarmDelai not below Duration: off")
            << 276 << 9000.0 << 10000.0 << true << 10000.0 << 248 << 276;
        QTest::newRow("down, negative AlarmDelai: off")
            << 276 << 9000.0 << 10000.0 << true << -5.0 << 248 << 276;
    }

    void BarExtents() {
        QFETCH(int, width);
        QFETCH(double, position);
        QFETCH(double, duration);
        QFETCH(bool, decCount);
        QFETCH(double, alarmDelai);
        QFETCH(int, x1);
        QFETCH(int, x2);

        TChronoBar bar;
        bar.resize(width, 21);
        bar.SetPosition(position);
        bar.SetDuration(duration);
        bar.SetDecCount(decCount);
        bar.SetAlarmDelai(alarmDelai);
        // With Negative on, a bar over the white background appears in the progress colour itself,
        // which is what lets the loop below expect clRed.
        bar.SetNegative(true);
        // Text shares colours with the bar, so glyphs on the sampled rows would be mistaken for
        // it. A font of 15 pixels starts at 10 - 7 = 3 and ends at row 17, clear of both.
        QVERIFY2(QFontMetrics(bar.font()).height() <= 21 - 6,
                 "the text must leave rows 1 and 19 free");

        const QImage img = RenderWidget(bar);
        for (const int y : {1, 19}) {
            // The first and last columns belong to the frame and would differ from the expected
            // colours, so they are left out.
            for (int x = 1; x < width - 1; ++x) {
                const TColor expected = x >= x1 && x < x2 ? clRed : clWhite;
                QVERIFY2(PixelColor(img, x, y) == expected,
                         qPrintable(QStringLiteral("column %1 row %2 is %3")
                                        .arg(x)
                                        .arg(y)
                                        .arg(Hex(PixelColor(img, x, y)))));
            }
        }
    }

    // The bar is combined with what lies beneath it by exclusive or. With Negative off the mask is
    // the progress colour: white 0xFFFFFF with olive 0x008080 gives 0xFF7F7F, and olive text
    // cancels to black. With Negative on the mask is the complement of the progress colour: white
    // with 0xFFFF00 gives red, and red text turns white.
    void XorColours_data() {
        QTest::addColumn<TColor>("background");
        QTest::addColumn<TColor>("progress");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<TColor>("barIn");  // background under the bar
        QTest::addColumn<TColor>("textIn"); // text under the bar
        QTest::newRow("red, Negative on")
            << clWhite << TColor(0x0000FF) << true << TColor(0x0000FF) << clWhite;
        QTest::newRow("red, Negative off")
            << clWhite << TColor(0x0000FF) << false << TColor(0xFFFF00) << clBlack;
        QTest::newRow("green, Negative on") << clWhite << clGreen << true << clGreen << clWhite;
        QTest::newRow("olive, Negative on") << clWhite << clOlive << true << clOlive << clWhite;
        QTest::newRow("olive, Negative off")
            << clWhite << clOlive << false << TColor(0xFF7F7F) << clBlack;
        // The progress colour comes out unchanged only over white. Yellow 0x00FFFF with the mask
        // 0xFFFF00 gives 0xFF00FF, fuchsia.
        QTest::newRow("red on yellow, Negative on")
            << clYellow << TColor(0x0000FF) << true << clFuchsia << clWhite;
    }

    // Text pixels are found from the same reading drawn without a bar, so the test needs no
    // knowledge of glyph shapes.
    void XorColours() {
        QFETCH(TColor, background);
        QFETCH(TColor, progress);
        QFETCH(bool, negative);
        QFETCH(TColor, barIn);
        QFETCH(TColor, textIn);

        TChronoBar bar;
        bar.SetColor(background);
        bar.SetProgressColor(progress);
        bar.SetNegative(negative);
        bar.SetPosition(5000);
        // A Duration of 0 means no bar. Counting up, the reading depends on Position alone, so the
        // text stays in place when Duration changes for the second render.
        bar.SetDuration(0);
        const QImage plain = RenderWidget(bar);
        bar.SetDuration(10000); // the bar covers columns 0 to 137, through the middle of the text
        const QImage half = RenderWidget(bar);

        int textInside = 0;
        int textOutside = 0;
        for (int y = 1; y < 20; ++y) {
            for (int x = 1; x < 275; ++x) {
                const TColor p = PixelColor(plain, x, y);
                // Requires hard glyph edges. A blended pixel would be neither colour and could not
                // be sorted into text or background.
                QVERIFY2(p == background || p == progress, qPrintable(Hex(p)));
                const bool text = p == progress;
                const bool inside = x < 138;
                TColor expected = background;
                if (inside) {
                    expected = text ? textIn : barIn;
                    textInside += text;
                } else {
                    expected = text ? progress : background;
                    textOutside += text;
                }
                QVERIFY2(PixelColor(half, x, y) == expected,
                         qPrintable(QStringLiteral("(%1, %2) is %3, expected %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(Hex(PixelColor(half, x, y)), Hex(expected))));
            }
        }
        // Guards against an empty pass: if no text had been drawn, or it lay on one side of the
        // bar's end, the loop could succeed without testing both text colours.
        QVERIFY(textInside > 20);
        QVERIFY(textOutside > 20);
    }

    void TextCentredInItsCell_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("format");
        QTest::newRow("default") << 276 << QStringLiteral("hh:nn:ss");
        QTest::newRow("table bar") << 70 << QStringLiteral("hh:nn:ss");
        QTest::newRow("wider than the control") << 40 << QStringLiteral("hh:nn:ss hh:nn:ss");
    }

    void TextCentredInItsCell() {
        QFETCH(int, width);
        QFETCH(QString, format);
        TChronoBar bar;
        bar.resize(width, 15);
        // Counting down with tenths puts "- " before the time and ".0" after it, so the text
        // measured below is the longest form of the reading.
        SetUpRowBar(bar);
        bar.SetDateTimeFormat(format);
        bar.SetDuration(5000);
        bar.SetPosition(5000); // nothing left: no bar, text only
        QFont f = bar.font();
        // The loop below accepts wholly white or wholly red pixels, so the text is measured with
        // smoothing off as well.
        f.setStyleStrategy(QFont::NoAntialias);
        const QFontMetrics fm(f);
        const int tw = fm.horizontalAdvance(bar.Reading());
        // The two halves are cut to whole pixels separately, which can differ by one from halving
        // the difference: a width of 70 and a text of 61 give 35 - 30 = 5, not 4. Text wider than
        // the control makes this negative.
        const int x0 = width / 2 - tw / 2;
        const int y0 = 15 / 2 - fm.height() / 2;

        const QImage img = RenderWidget(bar);
        QRect box;
        for (int y = 1; y < 14; ++y) {
            for (int x = 1; x < width - 1; ++x) {
                const TColor p = PixelColor(img, x, y);
                QVERIFY(p == clWhite || p == clRed);
                if (p == clRed) {
                    // Uniting with a null rectangle yields the other one, so the first red pixel
                    // starts the box and later ones widen it.
                    box |= QRect(x, y, 1, 1);
                }
            }
        }
        QVERIFY(!box.isEmpty());
        // Glyphs need not fill their cell, so the test asks that the painted pixels lie within the
        // computed cell rather than match it.
        QVERIFY2(QRect(x0, y0, tw, fm.height()).contains(box),
                 qPrintable(QStringLiteral("text at %1,%2 %3x%4")
                                .arg(box.x())
                                .arg(box.y())
                                .arg(box.width())
                                .arg(box.height())));
        if (tw > width) {
            // Clipped on both sides: glyphs reach both edges of the frame's inside.
            QVERIFY(box.left() < 6);
            QVERIFY(box.right() > width - 7);
        }
    }

    void FramePixels_data() {
        QTest::addColumn<bool>("fullBar");
        QTest::newRow("empty") << false;
        QTest::newRow("full bar") << true;
    }

    void FramePixels() {
        QFETCH(bool, fullBar);
        TChronoBar bar;
        SetUpRowBar(bar);
        bar.resize(70, 15);
        bar.SetDuration(5000);
        // Position 0 leaves the full 5,000, so the bar spans the whole width and the frame has to
        // survive it.
        bar.SetPosition(fullBar ? 0 : 5000);
        const QImage img = RenderWidget(bar);
        // Stops before the last column: the top right corner belongs to the white right edge, as
        // the bottom left corner belongs to the white bottom edge.
        for (int x = 0; x < 69; ++x) {
            QCOMPARE(PixelColor(img, x, 0), clGray);
        }
        for (int y = 0; y < 14; ++y) {
            QCOMPARE(PixelColor(img, 0, y), clGray);
        }
        for (int y = 0; y < 15; ++y) {
            QCOMPARE(PixelColor(img, 69, y), clWhite);
        }
        for (int x = 0; x < 70; ++x) {
            QCOMPARE(PixelColor(img, x, 14), clWhite);
        }
        QCOMPARE(PixelColor(img, 1, 1), fullBar ? clRed : clWhite);
    }

    // The rows write a property's current value back, so a setter that returned early on an
    // unchanged value would fail.
    void EveryWriteInvalidates_data() {
        using Write = std::function<void(TChronoBar&)>;
        QTest::addColumn<Write>("write");
        QTest::newRow("Position") << Write([](TChronoBar& b) { b.SetPosition(b.Position()); });
        QTest::newRow("Duration") << Write([](TChronoBar& b) { b.SetDuration(b.Duration()); });
        QTest::newRow("DecCount") << Write([](TChronoBar& b) { b.SetDecCount(b.DecCount()); });
        QTest::newRow("AlarmDelai")
            << Write([](TChronoBar& b) { b.SetAlarmDelai(b.AlarmDelai()); });
        QTest::newRow("ProgressColor")
            << Write([](TChronoBar& b) { b.SetProgressColor(b.ProgressColor()); });
        QTest::newRow("DateTimeFormat")
            << Write([](TChronoBar& b) { b.SetDateTimeFormat(b.DateTimeFormat()); });
        QTest::newRow("ShowMillisec")
            << Write([](TChronoBar& b) { b.SetShowMillisec(b.ShowMillisec()); });
        QTest::newRow("Negative") << Write([](TChronoBar& b) { b.SetNegative(b.Negative()); });
        QTest::newRow("Color") << Write([](TChronoBar& b) { b.SetColor(b.Color()); });
    }

    void EveryWriteInvalidates() {
        using Write = std::function<void(TChronoBar&)>;
        QFETCH(Write, write);
        VerifyWriteInvalidates<TChronoBar>(write);
    }

    void NoValueUpsetsPaint_data() {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("alarmDelai");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("NaN") << kNaN << kNaN << kNaN;
        QTest::newRow("infinite left") << -inf << 1.0 << 0.0;
        // The quotient 1e300 / 1e-300 is too large for a double and becomes infinite, so it has to
        // be limited before it is turned into a column.
        QTest::newRow("tiny Duration") << -1e300 << 1e-300 << 0.0;
        // Counting down, infinite time left over an infinite Duration is NaN, which a plain upper
        // and lower limit may not catch.
        QTest::newRow("infinite Duration") << 0.0 << inf << 1.0;
        QTest::newRow("alarm zone, tiny AlarmDelai") << 1.0 << 2.0 << 1e-300;
    }

    void NoValueUpsetsPaint() {
        QFETCH(double, position);
        QFETCH(double, duration);
        QFETCH(double, alarmDelai);
        for (const bool dec : {false, true}) {
            TChronoBar bar;
            SetUpRowBar(bar);
            // Has to follow SetUpRowBar, which turns counting down on and would undo the false
            // case.
            bar.SetDecCount(dec);
            bar.SetPosition(position);
            bar.SetDuration(duration);
            bar.SetAlarmDelai(alarmDelai);
            const QImage img = RenderWidget(bar);
            // The two opposite frame corners show that the paint ran through and that the bar did
            // not spill over the frame.
            QCOMPARE(PixelColor(img, 0, 0), clGray);
            QCOMPARE(PixelColor(img, 275, 20), clWhite);
        }
    }

    void BitmapLivesWithTheControl() {
        TChronoBar bar;
        // VerifyBitmapKept notes the bitmap's address before its own first render, so a bitmap
        // must already exist.
        RenderWidget(bar);
        VerifyBitmapKept(
            bar, [](TChronoBar& b) { b.SetPosition(1234); }, QSize(70, 15));
    }

    void MouseEvents() {
        TChronoBar bar;
        QSignalSpy down(&bar, &TChronoBar::MouseDown);
        QSignalSpy up(&bar, &TChronoBar::MouseUp);
        // Press and release use different points, and x differs from y, so swapped coordinates or
        // a repeated press position would show up.
        QTest::mousePress(&bar, Qt::LeftButton, Qt::ShiftModifier, QPoint(12, 7));
        QTest::mouseRelease(&bar, Qt::LeftButton, Qt::ShiftModifier, QPoint(13, 8));
        QCOMPARE(down.count(), 1);
        QCOMPARE(down.at(0).at(0).value<Qt::MouseButton>(), Qt::LeftButton);
        QCOMPARE(down.at(0).at(1).value<Qt::KeyboardModifiers>(),
                 Qt::KeyboardModifiers(Qt::ShiftModifier));
        QCOMPARE(down.at(0).at(2).toInt(), 12);
        QCOMPARE(down.at(0).at(3).toInt(), 7);
        QCOMPARE(up.count(), 1);
        QCOMPARE(up.at(0).at(2).toInt(), 13);
        QCOMPARE(up.at(0).at(3).toInt(), 8);
    }

    void CountdownAdapter() {
        auto bar = std::make_unique<TChronoBar>();
        TChronoBarCountdown countdown(bar.get());
        // The calls go through the base type, so they test the interface as its users see it,
        // while the checks on bar show that the values reached the control.
        TCountdownBar& seen = countdown;
        seen.SetDuration(10000);
        seen.SetPosition(2500);
        seen.SetProgressColor(clOlive);
        QCOMPARE(bar->Duration(), 10000.0);
        QCOMPARE(bar->Position(), 2500.0);
        QCOMPARE(bar->ProgressColor(), clOlive);
        QCOMPARE(seen.Position(), 2500.0);
        QCOMPARE(seen.Duration(), 10000.0);
        QCOMPARE(seen.ProgressColor(), clOlive);

        // The adapter does not own the bar and must notice its destruction: Bar() turns null,
        // writes are dropped and the numbers read as 0 instead of touching freed memory.
        bar.reset(); // the table went first
        QVERIFY(countdown.Bar() == nullptr);
        seen.SetPosition(1);
        QCOMPARE(seen.Position(), 0.0);
        QCOMPARE(seen.Duration(), 0.0);
    }

    void WriteRenders() {
        struct Shot {
            const char* Name;
            int Width;
            int Height;
            double Position;
            double Duration;
            TColor Progress;
            bool Row; // set up as an event table bar
        };
        const Shot shots[] = {
            {"chronobar-default", 276, 21, 0, 0, clRed, false},
            {"chronobar-countup-40pct", 276, 21, 4000, 10000, clRed, false},
            {"chronobar-countup-negative-off-half", 276, 21, 5000, 10000, clRed, false},
            {"chronobar-row-green-full", 70, 15, 0, 30000, clGreen, true},
            {"chronobar-row-olive-half", 70, 15, 5000, 10000, clOlive, true},
            {"chronobar-row-red-fifth", 70, 15, 4000, 5000, clRed, true},
            {"chronobar-row-done", 70, 15, 5000, 5000, clRed, true},
            {"chronobar-wide-row-red-half", 276, 21, 2500, 5000, clRed, true},
        };
        for (const Shot& s : shots) {
            TChronoBar bar;
            bar.resize(s.Width, s.Height);
            if (s.Row) {
                SetUpRowBar(bar);
            }
            bar.SetProgressColor(s.Progress);
            bar.SetDuration(s.Duration);
            bar.SetPosition(s.Position);
            const QImage render = RenderWidget(bar);
            // What is written is what the bar's bitmap holds, with the bar over the columns
            // its span gives, on the top row that the text leaves free.
            QCOMPARE(render, bar.Bitmap().convertToFormat(render.format()));
            // Takes the expected columns from the span function itself, so this checks that
            // painting agrees with it; the literal numbers are in BarExtents_data. For 1,000 left
            // of 5,000 in 70 columns the bar is 14 long and covers 56 to 69.
            const TChronoSpan span =
                ChronoBarSpan(s.Width, ChronoShownValue(s.Position, s.Duration, bar.DecCount()),
                              s.Duration, bar.DecCount(), bar.AlarmDelai());
            for (int x = 1; x < s.Width - 1; ++x) {
                // Compares with the background instead of the progress colour because the count-up
                // shots leave Negative off, where a red bar on white appears as 0xFFFF00.
                const bool inBar = x >= span.X1 && x < span.X2;
                QVERIFY2((PixelColor(render, x, 1) != bar.Color()) == inBar,
                         qPrintable(QStringLiteral("%1: column %2").arg(s.Name).arg(x)));
            }
            // Besides writing the files, this fails when a pixel was left unpainted or a saved
            // picture does not read back the same.
            QVERIFY(SaveRender(render, QString::fromLatin1(s.Name)));
        }
    }
};

QTEST_MAIN(TChronoBarTest)
#include "ChronoBarTest.moc"
