/*
 * Renders the pictures, glyphs and banner that the resource functions return and judges them pixel
 * by pixel, mostly by rough hue rather than exact colour. HueOf sorts a pixel into a colour class,
 * Hues counts the classes inside a rectangle, and Dominant and ArrowWidths reduce such pixels to
 * one answer a test can compare. Rectangles are given on a 16-unit grid and scaled to the image,
 * so one set of coordinates serves each tested size. Slots ending in _data fill the table that Qt
 * Test feeds row by row to the slot of the same name. The tests share no state and can run in any
 * order.
 */
#include "resources/Pictures.h"

#include <QDir>
#include <QPainter>
#include <QtTest>

#include <array>

using namespace orlavec;

namespace {

// Side lengths in pixels at which the pictures are checked; on the 16-unit grid one unit is 1,
// 1.375, 2 and 3 pixels.
constexpr std::array<int, 4> kSizes = {16, 22, 32, 48};

// Grey takes in black and white too, and Other collects transparent pixels and colours without a
// clear lead. The values travel through the test tables as int, which needs no metatype
// registration.
enum class THue { Red, Green, Blue, Yellow, Grey, Other };

// Classifies by channel differences, so shades and antialiased edges still count. The order of the
// tests matters: the alpha test comes first because the colour of a mostly transparent pixel means
// little.
THue HueOf(QColor c) {
    if (c.alpha() < 128) {
        return THue::Other;
    }
    const int r = c.red(), g = c.green(), b = c.blue();
    if (std::max({r, g, b}) - std::min({r, g, b}) < 24) {
        return THue::Grey;
    }
    // Has to come before the red test: (255, 200, 0) is yellow here, but its red leads green by 55
    // and would pass as red below. An orange with green at 150 or less falls through and counts as
    // red, which the banner test relies on.
    if (r > 150 && g > 150 && b < 100) {
        return THue::Yellow;
    }
    if (r > g + 40 && r > b + 40) {
        return THue::Red;
    }
    // Green and blue need a lead of 40 over red but only 20 over each other, so bluish greens and
    // greenish blues still get a hue.
    if (g > r + 40 && g > b + 20) {
        return THue::Green;
    }
    if (b > r + 40 && b > g + 20) {
        return THue::Blue;
    }
    return THue::Other;
}

// Pixels of each hue inside a rectangle given on the 16-unit grid of the pictures.
std::map<THue, int> Hues(const QImage& image, QRectF grid) {
    const double u = image.width() / 16.0;
    // Position and size are rounded separately. For a top of 11.5 and a height of 3.5, a 16-pixel
    // image gives rows 12 to 15 and a 22-pixel one rows 16 to 20. QRect's bottom() and right() are
    // the last pixels inside, hence the <= in the loops; the rectangle must lie within the image.
    const QRect area(qRound(grid.left() * u), qRound(grid.top() * u), qRound(grid.width() * u),
                     qRound(grid.height() * u));
    std::map<THue, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[HueOf(image.pixelColor(x, y))];
        }
    }
    return counts;
}

// Leaves out grey and Other, so outlines and transparent surroundings cannot outvote the colour.
// On a tie the hue declared first in THue wins, and with no coloured pixel the result is Other.
THue Dominant(const std::map<THue, int>& counts) {
    THue best = THue::Other;
    int most = 0;
    for (const auto& [hue, count] : counts) {
        if (hue != THue::Other && hue != THue::Grey && count > most) {
            best = hue;
            most = count;
        }
    }
    return best;
}

// The widest run of grey in the upper and the lower half of the arrow's column.
std::pair<int, int> ArrowWidths(const QImage& image) {
    const double u = image.width() / 16.0;
    // Comes to 10, 14, 20 and 30 rows for the four sizes, all even, so both halves have the same
    // number of rows.
    const int bottom = qRound(10 * u);
    int top = 0, low = 0;
    for (int y = 0; y < bottom; ++y) {
        int grey = 0;
        for (int x = 0; x < qRound(7 * u); ++x) {
            grey += HueOf(image.pixelColor(x, y)) == THue::Grey ? 1 : 0;
        }
        (y < bottom / 2 ? top : low) = std::max(y < bottom / 2 ? top : low, grey);
    }
    return {top, low};
}

} // namespace

class TPicturesTest : public QObject {
    Q_OBJECT

private slots:
    void EverySizeIsDrawn_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("size");
        for (int index = 0; index < kStateImageCount; ++index) {
            for (const int size : kSizes) {
                QTest::addRow("state %d at %d", index, size) << index << size;
            }
        }
    }
    void EverySizeIsDrawn() {
        QFETCH(int, index);
        QFETCH(int, size);
        const QIcon icon = StateImage(index);
        // Checked apart from the pixmap below, because QIcon can scale a larger picture down and
        // would then hide a missing size.
        QVERIFY(icon.availableSizes().contains(QSize(size, size)));
        const QImage image = icon.pixmap(size, size).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        QVERIFY(image.hasAlphaChannel());
        int clear = 0, solid = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const int alpha = image.pixelColor(x, y).alpha();
                clear += alpha == 0 ? 1 : 0;
                solid += alpha == 255 ? 1 : 0;
            }
        }
        // A transparency mask around a solid drawing.
        QVERIFY2(clear > size * size / 8, qPrintable(QString::number(clear)));
        QVERIFY2(solid > size * size / 6, qPrintable(QString::number(solid)));
    }

    // Each picture shows what its meaning says: arrow, ball colour, the level bar, the dot.
    void PicturesMatchTheirMeaning_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("mark");  // THue of the ball or the dot
        QTest::addColumn<int>("arrow"); // 1 up, 2 down, 3 both, 0 none (a microphone)
        // Indexed by picture number, so it needs an entry for each index below kStateImageCount. A
        // new picture needs its row here as well.
        const std::array<std::pair<THue, int>, 6> meaning = {{{THue::Blue, 3},
                                                              {THue::Green, 1},
                                                              {THue::Red, 2},
                                                              {THue::Red, 0},
                                                              {THue::Blue, 0},
                                                              {THue::Green, 0}}};
        for (int index = 0; index < kStateImageCount; ++index) {
            for (const int size : kSizes) {
                QTest::addRow("state %d at %d", index, size)
                    << index << size << int(meaning[index].first) << meaning[index].second;
            }
        }
    }
    void PicturesMatchTheirMeaning() {
        QFETCH(int, index);
        QFETCH(int, size);
        QFETCH(int, mark);
        QFETCH(int, arrow);
        const QImage image = StateImage(index).pixmap(size, size).toImage();
        if (arrow != 0) {
            // The ball is looked for right of the arrow's 7 units and above the level bar, so that
            // neither the arrow nor the bar's colours enter the count.
            QCOMPARE(int(Dominant(Hues(image, QRectF(7, 0, 9, 10)))), mark);
            const std::map<THue, int> bar = Hues(image, QRectF(0, 11.5, 16, 3.5));
            // Comes before the at() calls, which throw for a hue that is not in the map.
            QVERIFY(bar.count(THue::Green) && bar.count(THue::Yellow) && bar.count(THue::Red));
            QVERIFY(bar.at(THue::Green) > bar.at(THue::Yellow));
            QVERIFY(bar.at(THue::Green) > bar.at(THue::Red));
            const auto [top, low] = ArrowWidths(image);
            // Makes sure there is an arrow at all; with no grey in the column both widths would be
            // 0 and the test for equal widths would pass.
            QVERIFY(top >= 3 && low >= 3);
            if (arrow == 1) {
                QVERIFY2(top > low, qPrintable(QStringLiteral("%1 %2").arg(top).arg(low)));
            } else if (arrow == 2) {
                QVERIFY2(low > top, qPrintable(QStringLiteral("%1 %2").arg(top).arg(low)));
            } else {
                QCOMPARE(top, low);
            }
        } else {
            // The pictures without an arrow have their dot in the top left corner, 6 units square.
            QCOMPARE(int(Dominant(Hues(image, QRectF(0, 0, 6, 6)))), mark);
            // The microphone itself is grey, in the middle of the picture.
            const std::map<THue, int> mic = Hues(image, QRectF(6, 1, 5, 9));
            // At 16 pixels the rectangle holds 45 pixels and more than 16 of them must be grey.
            QVERIFY(mic.count(THue::Grey) && mic.at(THue::Grey) > size * size / 16);
        }
    }

    void PicturesDiffer() {
        for (const int size : kSizes) {
            for (int a = 0; a < kStateImageCount; ++a) {
                // Starting at a + 1 compares each pair once and never a picture with itself.
                for (int b = a + 1; b < kStateImageCount; ++b) {
                    QVERIFY(StateImage(a).pixmap(size, size).toImage() !=
                            StateImage(b).pixmap(size, size).toImage());
                }
            }
        }
    }

    void NoPictureOutsideTheList() {
        // Tests the nearest index on either side of the valid range 0 to kStateImageCount - 1;
        // both must give a null icon.
        QVERIFY(StateImage(-1).isNull());
        QVERIFY(StateImage(kStateImageCount).isNull());
        for (const QIcon& icon : {PropertyIcon(), WaitIcon()}) {
            for (const int size : kSizes) {
                QCOMPARE(icon.pixmap(size, size).size(), QSize(size, size));
            }
        }
    }

    // The diskette of "&Save config" is a 16-colour bitmap, drawn to the pixel.
    void TheDisketteIsDrawnToThePixel() {
        static const char* const kRows[12] = {"KKKKKKKKKKKK", "KNNWWWWWWNNK", "KNNWWWWWWNNK",
                                              "KNNWWWWWWNNK", "KNNWWWWWWNNK", "KNNNNNNNNNNK",
                                              "KNNNNNNNNNNK", "KNNSSSSSSNNK", "KNNSSSNNSNNK",
                                              "KNNSSSNNSNNK", "KNNSSSSSSNNK", "KKKKKKKKKKKK"};
        // qRgb sets alpha to 255, so after the conversion to ARGB32 the comparison also demands
        // that each pixel is opaque.
        const std::map<char, QRgb> colours = {{'K', qRgb(0, 0, 0)},
                                              {'N', qRgb(0, 0, 128)},
                                              {'W', qRgb(255, 255, 255)},
                                              {'S', qRgb(192, 192, 192)}};
        const QImage image =
            SaveConfigPicture().pixmap(12, 12).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(12, 12));
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x) {
                QVERIFY2(image.pixel(x, y) == colours.at(kRows[y][x]),
                         qPrintable(QStringLiteral("pixel %1,%2 is %3")
                                        .arg(x)
                                        .arg(y)
                                        .arg(image.pixelColor(x, y).name(QColor::HexArgb))));
            }
        }
    }

    // The window's glyphs and the about box's link picture: their size, clear corners and
    // the colour of what they show.
    void GlyphsShowWhatTheyStandFor_data() {
        QTest::addColumn<QIcon>("icon");
        QTest::addColumn<int>("hue");
        QTest::newRow("record") << RecordGlyph() << int(THue::Red);
        QTest::newRow("mixer") << MixerGlyph() << int(THue::Blue);
        QTest::newRow("about") << AboutGlyph() << int(THue::Blue);
        // Wrapped in an icon so that it fits the same column as the glyphs.
        QTest::newRow("link") << QIcon(AboutLinkPicture()) << int(THue::Blue);
    }
    void GlyphsShowWhatTheyStandFor() {
        QFETCH(QIcon, icon);
        QFETCH(int, hue);
        const QImage image = icon.pixmap(16, 16).toImage();
        QCOMPARE(image.size(), QSize(16, 16));
        for (const QPoint corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)}) {
            QCOMPARE(image.pixelColor(corner).alpha(), 0);
        }
        QCOMPARE(int(Dominant(Hues(image, QRectF(0, 0, 16, 16)))), hue);
    }

    // The about box's banner: opaque, the dashed threshold line from x = 60 on, and a plain
    // bottom edge.
    void TheBannerShowsTheThresholdLine() {
        const QImage banner = AboutBanner().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(banner.size(), QSize(411, 77));
        int orangeLeft = 0, orangeRight = 0;
        for (int y = 0; y < banner.height(); ++y) {
            for (int x = 0; x < banner.width(); ++x) {
                QCOMPARE(qAlpha(banner.pixel(x, y)), 255);
            }
        }
        // Row 50 is where the dashed line runs; its orange is classed as red by HueOf. Row 76 is
        // the last of the 77 rows.
        for (int x = 0; x < banner.width(); ++x) {
            const bool orange = HueOf(banner.pixelColor(x, 50)) == THue::Red;
            (x < 60 ? orangeLeft : orangeRight) += orange ? 1 : 0;
            QCOMPARE(banner.pixel(x, 76), qRgb(0x90, 0xa8, 0xc8));
        }
        QCOMPARE(orangeLeft, 0);
        // Dashes of 4 with gaps of 2 over 351 pixels, a few of them under the signal.
        QVERIFY2(orangeRight > 180 && orangeRight <= 240, qPrintable(QString::number(orangeRight)));
    }

    // Every picture at every size, and the 16-pixel ones enlarged, for a look by eye.
    void ContactSheet() {
        std::vector<QIcon> icons;
        for (int index = 0; index < kStateImageCount; ++index) {
            icons.push_back(StateImage(index));
        }
        icons.push_back(PropertyIcon());
        icons.push_back(WaitIcon());
        constexpr int cell = 56;
        constexpr int zoom = 4;
        const int columns = int(icons.size());
        // Each icon gets a light and a dark cell side by side, 112 pixels in all. The height is
        // four rows of 56 plus 64 for the enlarged picture and a margin of 8 above and below it,
        // which makes 304.
        QImage sheet(columns * cell * 2, cell * int(kSizes.size()) + 16 * zoom + 16,
                     QImage::Format_ARGB32);
        sheet.fill(QColor(0xe8, 0xe8, 0xe8));
        QPainter painter(&sheet);
        for (int column = 0; column < columns; ++column) {
            for (int row = 0; row < int(kSizes.size()); ++row) {
                const int size = kSizes[row];
                const QPixmap pixmap = icons[column].pixmap(size, size);
                // Each picture on a light and on a dark background.
                const QPoint light(column * cell * 2 + (cell - size) / 2,
                                   row * cell + (cell - size) / 2);
                painter.drawPixmap(light, pixmap);
                // The dark cell is filled before the second copy is drawn, or it would cover that
                // copy.
                painter.fillRect(QRect(column * cell * 2 + cell, row * cell, cell, cell),
                                 QColor(0x30, 0x30, 0x30));
                painter.drawPixmap(light + QPoint(cell, 0), pixmap);
            }
            const QImage small = icons[column].pixmap(16, 16).toImage();
            // FastTransformation repeats pixels without smoothing, so each one shows as a sharp 4
            // by 4 block.
            painter.drawImage(
                QPoint(column * cell * 2 + 8, cell * int(kSizes.size()) + 8),
                small.scaled(16 * zoom, 16 * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        }
        painter.end();
        const QString dir = qEnvironmentVariable("ORLAVEC_TEST_OUTPUT", QDir::tempPath());
        QVERIFY(QDir().mkpath(dir));
        const QString file = dir + QStringLiteral("/pictures-contact-sheet.png");
        QVERIFY(sheet.save(file));
        // Reads the file back, which shows that a complete PNG reached the disk.
        QCOMPARE(QImage(file).size(), sheet.size());
        qInfo().noquote() << "contact sheet:" << file;
    }
};

// Pixmaps and icons need a GUI application object, which this main creates before the tests run.
// The .moc include belongs here because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TPicturesTest)
#include "PicturesTest.moc"
