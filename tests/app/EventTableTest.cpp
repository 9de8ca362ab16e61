/*
 * Drives the real table widget together with its countdown bars, the signal detector and the
 * property dialog, and checks sizes, pixels, cell texts and the detector's delays. A test builds
 * its own TFixture, in which the detector reaches the rows through the host and the host passes
 * the calls on to the table. Time comes from a manual clock, so no countdown is waited for. The
 * dialog blocks its caller while it is open; tests that open it therefore queue a zero-delay timer
 * first, and that callback fills in and closes the dialog from inside its event loop.
 */
#include "app/window/EventTable.h"
#include "controls/ChronoBar.h"
#include "core/PlainHost.h"
#include "dialogs/MaskEdit.h"
#include "dialogs/PropertyDialog.h"
#include "resources/Pictures.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

#include <functional>
#include <vector>

using namespace orlavec;

namespace {

// The detector sees the rows through the table, as it does in the main window.
class TTableHost final : public TPlainHost {
public:
    // Not owned. The row functions below use it without a check, so it must be set before the
    // detector touches a row.
    TEventTable* Table = nullptr;
    bool InputActive() const override { return false; }
    void SetInputActive(bool) override {}
    void SetInputDeviceID(int) override {}
    std::string DateTimeText() override { return "now"; }
    void AppendLog(const std::string&) override {}
    // Records the request and starts nothing, so a test can read back what would have been run.
    TLaunchOutcome Launch(const TLaunchRequest& request) override {
        Launched.push_back(request);
        return {};
    }
    std::vector<TLaunchRequest> Launched;
    std::string RowProgram(int row) const override { return Table->RowProgram(row); }
    std::string RowParameters(int row) const override { return Table->RowParameters(row); }
    int RowImage(int row) const override { return Table->RowImage(row); }
    void SetRowImage(int row, int image) override { Table->SetRowImage(row, image); }
    TCountdownBar* RowBar(int row) override { return Table->RowBar(row); }
};

// The order of the members matters. Detector keeps to Host and Clock, so they are built before it.
// The table is a child of Window, which is destroyed before Form2 and Detector, so the table goes
// while the two objects it was given still exist.
struct TFixture {
    TManualClock Clock;
    TTableHost Host;
    TSignalDetector Detector{Host, Clock};
    TForm2 Form2;
    QWidget Window;
    TEventTable* Table;

    TFixture() : Table(new TEventTable(Form2, Detector, &Window)) {
        Host.Table = Table;
        Table->move(5, 105);
        // A row has no bar until this call; RowBar gives null before it.
        Table->CreateRowBar(kRowHigh);
        Table->CreateRowBar(kRowDown);
        Window.resize(300, 200);
    }

    // Sizes the list so that its client area is `clientWidth` wide.
    void SetClientWidth(int clientWidth) {
        // Width minus client width is what the frame takes, and it stays the same after a resize.
        // With a frame of 4 pixels in all, a client width of 207 needs a widget width of 211.
        Table->resize(clientWidth + Table->width() - Table->ClientWidth(), Table->height());
        QCOMPARE(Table->ClientWidth(), clientWidth);
    }

    // A bar's bounds in client coordinates.
    QRect BarBounds(int row) const {
        // The bar is a child of the table, so its geometry counts from the table's corner, frame
        // included; taking off the client origin leaves numbers that do not depend on the frame.
        return Table->RowChronoBar(row)->geometry().translated(-Table->ClientOrigin());
    }
};

// One fixed size and pixel format, because comparing two QImages with QCOMPARE also compares
// these.
QImage IconImage(const QIcon& icon) {
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A picture's room with nothing in it.
QImage BlankImage() {
    QImage blank(16, 16, QImage::Format_ARGB32);
    // A new QImage of a given size holds undefined pixels until it is filled.
    blank.fill(Qt::transparent);
    return blank;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// test of the same name, which then runs once for each row.
class TEventTableTest : public QObject {
    Q_OBJECT

private slots:
    void ColumnsAndRows() {
        TFixture f;
        const QStringList captions = {"Signal", "Delai", "Execute", "Parameters"};
        for (int column = 0; column < 4; ++column) {
            QCOMPARE(f.Table->headerItem()->text(column), captions[column]);
        }
        // The fourth width is left out here because it is not fixed: the first three take 55 + 70
        // + 40 = 165 pixels and the last column gets what remains of the client width.
        QCOMPARE(f.Table->columnWidth(0), 55);
        QCOMPARE(f.Table->columnWidth(1), 70);
        QCOMPARE(f.Table->columnWidth(2), 40);
        QCOMPARE(f.Table->topLevelItemCount(), 2);
        QCOMPARE(f.Table->Cell(kRowHigh, 0), QStringLiteral("High"));
        QCOMPARE(f.Table->Cell(kRowDown, 0), QStringLiteral("Down"));
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(f.Table->RowImage(row), kImageIdle);
            for (int column = 1; column < 4; ++column) {
                QCOMPARE(f.Table->Cell(row, column), QString());
            }
        }
        QCOMPARE(f.Table->size(), QSize(211, 61));
        QCOMPARE(f.Table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(f.Table->selectionBehavior(), QAbstractItemView::SelectRows);
    }

    // The last column is the client width less the other three: 207 - 165 = 42 in the first row.
    // The bar starts one pixel left of the second column, at w0 - 1, and is as wide as that
    // column.
    void ColumnMaths_data() {
        QTest::addColumn<int>("client");
        QTest::addColumn<int>("w0");
        QTest::addColumn<int>("w1");
        QTest::addColumn<int>("w2");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("barLeft");
        QTest::addColumn<int>("barWidth");
        QTest::newRow("design") << 207 << 55 << 70 << 40 << 42 << 54 << 70;
        QTest::newRow("wider signal") << 207 << 80 << 70 << 40 << 17 << 79 << 70;
        QTest::newRow("exactly full") << 165 << 55 << 70 << 40 << 0 << 54 << 70;
        // The function itself does not clamp: 100 - 165 stays -65. NarrowList checks that the
        // widget then shows a width of 0.
        QTest::newRow("narrower than three columns") << 100 << 55 << 70 << 40 << -65 << 54 << 70;
        QTest::newRow("no signal column") << 207 << 0 << 70 << 40 << 97 << -1 << 70;
    }
    void ColumnMaths() {
        QFETCH(int, client);
        QFETCH(int, w0);
        QFETCH(int, w1);
        QFETCH(int, w2);
        const TColumnLayout layout = LayoutEventColumns(client, w0, w1, w2);
        QTEST(layout.LastWidth, "last");
        QTEST(layout.BarLeft, "barLeft");
        QTEST(layout.BarWidth, "barWidth");
    }

    // With the design widths the bars lie on the Delai cells of their rows.
    void BarsOnTheirRows() {
        TFixture f;
        f.Window.show();
        // The bars count as visible only once their window is shown.
        QVERIFY(QTest::qWaitForWindowExposed(&f.Window));
        f.SetClientWidth(207);
        QCOMPARE(f.Table->columnWidth(3), 42);
        // Left is 55 - 1 = 54. The second bar lies one row lower, at 20 + 17 = 37.
        QCOMPARE(f.BarBounds(kRowHigh), QRect(54, 20, 70, 15));
        QCOMPARE(f.BarBounds(kRowDown), QRect(54, 37, 70, 15));
        for (int row = 0; row < 2; ++row) {
            const TChronoBar* bar = f.Table->RowChronoBar(row);
            QVERIFY(bar->ShowMillisec() && bar->Negative() && bar->DecCount());
            QCOMPARE(bar->parentWidget(), f.Table);
            QVERIFY(bar->isVisible());
            // The row's rectangle in client coordinates holds the bar.
            const QRect rowRect =
                f.Table->visualItemRect(f.Table->topLevelItem(row))
                    .translated(f.Table->viewport()->pos() - f.Table->ClientOrigin());
            // visualItemRect counts from the viewport, so the rectangle was moved first into the
            // table's coordinates and then into those of the client area, where the bars are
            // measured too.
            QCOMPARE(rowRect.top(), TEventTable::kHeaderHeight + row * TEventTable::kRowHeight);
            QCOMPARE(rowRect.height(), TEventTable::kRowHeight);
            // The bar's bottom pixel line is left out and may lie past the row. For High, with top
            // 20 and height 15, the bar ends at 34 and the point tested is at 33.
            QVERIFY(rowRect.contains(f.BarBounds(row).adjusted(0, 0, 0, -1).bottomLeft()));
            QVERIFY(rowRect.contains(f.BarBounds(row).topLeft()));
        }
        f.Table->SetRowCells(kRowHigh, "00h00m00s100ms", "/usr/bin/aplay", "/tmp/ring.wav");
        f.Table->SetRowImage(kRowDown, kImageDownFired);
        // The picture is for looking at and is compared with nothing; the test just requires that
        // it can be saved. The environment variable picks the folder, and the temporary folder
        // serves when it is not set.
        const QString dir = qEnvironmentVariable("ORLAVEC_TEST_OUTPUT", QDir::tempPath());
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(f.Table->grab().save(dir + QStringLiteral("/event-table.png")));
    }

    // Dragging a header divider with the mouse: the bars follow the Delai column and the
    // last column keeps the total at the client width.
    void DraggingADivider_data() {
        // The divider number is that of the column to its left, the one that is resized. What that
        // column gains the last one loses: 55 + 25 = 80 and 42 - 25 = 17. The four widths add up
        // to 207 in each row.
        QTest::addColumn<int>("divider");
        QTest::addColumn<int>("dx");
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("Signal|Delai wider") << 0 << 25 << QList<int>{80, 70, 40, 17};
        QTest::newRow("Signal|Delai narrower") << 0 << -15 << QList<int>{40, 70, 40, 57};
        QTest::newRow("Delai|Execute narrower") << 1 << -20 << QList<int>{55, 50, 40, 62};
        QTest::newRow("Execute|Parameters wider") << 2 << 30 << QList<int>{55, 70, 70, 12};
    }
    void DraggingADivider() {
        QFETCH(int, divider);
        QFETCH(int, dx);
        QFETCH(QList<int>, widths);
        TFixture f;
        f.Window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.Window));
        f.SetClientWidth(207);
        QHeaderView* head = f.Table->header();
        // The last pixel of the column left of the divider, 55 - 1 = 54 for the first one. The
        // press has to land close to the edge, or the header would not start a resize.
        const int x = head->sectionViewportPosition(divider) + head->sectionSize(divider) - 1;
        const int y = head->height() / 2;
        QTest::mousePress(head->viewport(), Qt::LeftButton, {}, QPoint(x, y));
        // Moves in two steps, as a real drag passes through positions in between. The result must
        // match the full distance and not the sum of both steps.
        QTest::mouseMove(head->viewport(), QPoint(x + dx / 2, y));
        QTest::mouseMove(head->viewport(), QPoint(x + dx, y));
        QTest::mouseRelease(head->viewport(), Qt::LeftButton, {}, QPoint(x + dx, y));
        for (int column = 0; column < 4; ++column) {
            QCOMPARE(f.Table->columnWidth(column), widths[column]);
        }
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(f.BarBounds(row), QRect(widths[0] - 1, 20 + 17 * row, widths[1], 15));
        }
    }

    // Narrower than the first three columns: the last one goes to nothing and no scroll bar
    // ever shows.
    void NarrowList() {
        TFixture f;
        f.Window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.Window));
        // The first three columns need 165 pixels, so 100 leaves nothing for the last.
        f.SetClientWidth(100);
        QCOMPARE(f.Table->columnWidth(3), 0);
        QCOMPARE(f.Table->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(f.Table->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(!f.Table->horizontalScrollBar()->isVisible());
        QVERIFY(!f.Table->verticalScrollBar()->isVisible());
        // Too low for the header and both rows, which would call up a vertical scroll bar if the
        // policy allowed one.
        f.Table->resize(f.Table->width(), 20);
        QVERIFY(!f.Table->verticalScrollBar()->isVisible());
        // Widening again brings the last column back.
        f.SetClientWidth(207);
        QCOMPARE(f.Table->columnWidth(3), 42);
    }

    void RowImages_data() {
        QTest::addColumn<int>("image");
        for (const int image : {kNoImage, kImageIdle, kImageHighFired, kImageDownFired}) {
            // The number in the row's name tells the cases apart in the test's output.
            QTest::addRow("image %d", image) << image;
        }
    }
    void RowImages() {
        QFETCH(int, image);
        TFixture f;
        f.Table->SetRowImage(kRowDown, image);
        QCOMPARE(f.Table->RowImage(kRowDown), image);
        QCOMPARE(f.Table->RowImage(kRowHigh), kImageIdle);
        const QIcon shown = f.Table->topLevelItem(kRowDown)->icon(0);
        // A null icon would give a null image and fail the comparison. A row without a picture
        // must therefore carry a transparent one of the same size.
        QCOMPARE(IconImage(shown), image == kNoImage ? BlankImage() : IconImage(StateImage(image)));
    }

    // No picture leaves the picture's room empty: the caption does not move.
    void NoImageKeepsTheCaptionInPlace() {
        TFixture f;
        f.Window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.Window));
        const QRect row = f.Table->visualItemRect(f.Table->topLevelItem(kRowDown));
        // The Signal cell right of the picture, where the caption is written.
        const QRect caption(20, row.top(), f.Table->columnWidth(0) - 20, row.height());
        const auto captionPixels = [&] {
            return f.Table->viewport()->grab().toImage().copy(caption);
        };
        f.Table->SetRowImage(kRowDown, kImageIdle);
        const QImage withImage = captionPixels();
        f.Table->SetRowImage(kRowDown, kNoImage);
        QCOMPARE(captionPixels(), withImage);
        // The picture's room itself is cleared.
        const QRect picture(0, row.top(), 20, row.height());
        // Puts the picture back first, so that the two grabs differ by the picture alone.
        f.Table->SetRowImage(kRowDown, kImageIdle);
        const QImage pictureShown = f.Table->viewport()->grab().toImage().copy(picture);
        f.Table->SetRowImage(kRowDown, kNoImage);
        QVERIFY(f.Table->viewport()->grab().toImage().copy(picture) != pictureShown);
    }

    // The columns scroll sideways when they are wider than the list, by the keyboard or a
    // sideways wheel; the bars go with the Delai column.
    void BarsFollowASidewaysScroll_data() {
        QTest::addColumn<bool>("wheel");
        QTest::newRow("Right arrow") << false;
        QTest::newRow("sideways wheel") << true;
    }
    void BarsFollowASidewaysScroll() {
        QFETCH(bool, wheel);
        TFixture f;
        f.Window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.Window));
        // At 100 pixels the columns, 165 wide together, have somewhere to scroll to.
        f.SetClientWidth(100);
        f.Table->setFocus();
        f.Table->setCurrentItem(f.Table->topLevelItem(kRowHigh));
        for (int i = 0; i < 5; ++i) {
            if (wheel) {
                const QPoint at(50, 30);
                // A negative horizontal angle scrolls to the right; 120 is one notch of a common
                // wheel.
                QWheelEvent event(at, f.Table->viewport()->mapToGlobal(at), QPoint(),
                                  QPoint(-120, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                                  false);
                QApplication::sendEvent(f.Table->viewport(), &event);
            } else {
                QTest::keyClick(f.Table, Qt::Key_Right);
            }
        }
        // Polls for a while, so a scroll that takes effect a little later still counts. Without it
        // the next checks could pass with nothing scrolled.
        QTRY_VERIFY(f.Table->horizontalScrollBar()->value() > 0);
        // columnViewportPosition already takes the scroll offset into account. Adding the
        // viewport's own position gives the table's coordinates, in which the bar's x is counted.
        const int delai = f.Table->viewport()->x() + f.Table->columnViewportPosition(1) - 1;
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(f.Table->RowChronoBar(row)->x(), delai);
        }
        f.Table->horizontalScrollBar()->setValue(0);
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(f.BarBounds(row).left(), 54);
        }
    }

    // The detector drives the bars and the images through the table.
    void DetectorDrivesTheRows() {
        TFixture f;
        // No bar is created for this table, so asking for one must give null and not fail.
        TEventTable bare(f.Form2, f.Detector);
        QVERIFY(bare.RowBar(kRowHigh) == nullptr);
        f.Table->SetRowCells(kRowDown, "00h00m05s000ms", "/bin/down", "-d 'x y'");
        // The cell text and the detector's delay are set separately here; both say five seconds.
        f.Detector.SetDelaiDown(5000);
        f.Detector.SetSignalState(ssDown);
        QCOMPARE(f.Table->RowChronoBar(kRowDown)->Duration(), 5000.0);
        // Moves the clock 100 ms past the delay and runs the timer's handler by hand, as no event
        // loop runs here to do it.
        f.Clock.Advance(5100);
        f.Detector.CounterTimerOnTimer();
        QCOMPARE(f.Table->RowImage(kRowDown), kImageDownFired);
        // Down firing also takes the picture off the other row, which showed the idle image until
        // then.
        QCOMPARE(f.Table->RowImage(kRowHigh), kNoImage);
        QCOMPARE(IconImage(f.Table->topLevelItem(kRowHigh)->icon(0)), BlankImage());
        QCOMPARE(f.Host.Launched.size(), std::size_t(1));
        QCOMPARE(f.Host.Launched[0].Program, std::string("/bin/down"));
        // The parameters arrive as one string with their quotes, just as the cell holds them.
        QCOMPARE(f.Host.Launched[0].Parameters, std::string("-d 'x y'"));
    }

    void EditARow_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Down, Ok") << int(kRowDown) << true << "Property Signal Down";
        QTest::newRow("High, Ok") << int(kRowHigh) << true << "Property Signal High";
        QTest::newRow("Down, Cancel") << int(kRowDown) << false << "Property Signal Down";
        QTest::newRow("High, close box") << int(kRowHigh) << false << "Property Signal High";
    }
    void EditARow() {
        QFETCH(int, row);
        QFETCH(bool, ok);
        TFixture f;
        f.Window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.Window));
        f.Table->SetRowCells(kRowHigh, "00h00m00s100ms", "/bin/high", "-h");
        f.Table->SetRowCells(kRowDown, "00h00m05s000ms", "/bin/down", "-d 'x y'");
        f.Detector.SetDelaiHigh(100);
        f.Detector.SetDelaiDown(5000);
        // Read before the dialog opens. It serves twice: as what the dialog must show, and as what
        // the row must still hold after a Cancel.
        const QStringList before = {f.Table->Cell(row, 1), f.Table->Cell(row, 2),
                                    f.Table->Cell(row, 3)};
        QString caption;
        QStringList shown;
        // Queued before the double-click, because the double-click does not return until the
        // dialog closes. The callback first waits for the dialog to appear and reads its fields
        // before changing them.
        QTimer::singleShot(0, &f.Form2, [&] {
            QTRY_VERIFY(f.Form2.isVisible());
            caption = f.Form2.windowTitle();
            shown = {f.Form2.DelaiText(), f.Form2.Edit1->text(), f.Form2.Edit2->text()};
            f.Form2.SetDelaiText(QStringLiteral("00h00m10s000ms"));
            f.Form2.Edit1->setText(QStringLiteral("/usr/bin/edited"));
            // The spaces at both ends must reach the cell untrimmed.
            f.Form2.Edit2->setText(QStringLiteral(" --new "));
            if (ok) {
                QTest::mouseClick(f.Form2.Button1, Qt::LeftButton);
            } else if (row == kRowDown) {
                // The two cases without Ok leave by different ways, Down with the Cancel button
                // and High by closing the window, and both must discard the edits.
                QTest::mouseClick(f.Form2.Button2, Qt::LeftButton);
            } else {
                f.Form2.close();
            }
        });
        // A double-click on the Delai cell, where the row's bar lies.
        QTreeWidgetItem* item = f.Table->topLevelItem(row);
        // 20 pixels into the Delai column and 8 below the top of the row.
        const QPoint cell = f.Table->visualItemRect(item).topLeft() +
                            QPoint(f.Table->columnViewportPosition(1) + 20, 8);
        QVERIFY(f.Table->RowChronoBar(row)->geometry().contains(
            f.Table->viewport()->mapTo(f.Table, cell)));
        QTest::mouseDClick(f.Table->viewport(), Qt::LeftButton, {}, cell);

        QTEST(caption, "caption");
        QCOMPARE(shown, before);
        const QStringList after = {f.Table->Cell(row, 1), f.Table->Cell(row, 2),
                                   f.Table->Cell(row, 3)};
        // Ok on one row turns 00h00m10s000ms into 10000 for that row's delay alone; otherwise the
        // delays set above must remain.
        const double high = row == kRowHigh && ok ? 10000 : 100;
        const double down = row == kRowDown && ok ? 10000 : 5000;
        QCOMPARE(f.Detector.DelaiHigh(), high);
        QCOMPARE(f.Detector.DelaiDown(), down);
        if (ok) {
            QCOMPARE(after, (QStringList{"00h00m10s000ms", "/usr/bin/edited", " --new "}));
        } else {
            QCOMPARE(after, before);
        }
        // The other row is untouched either way.
        const int other = 1 - row;
        QCOMPARE(f.Table->Cell(other, 2),
                 other == kRowHigh ? QStringLiteral("/bin/high") : QStringLiteral("/bin/down"));
    }

    // A delay left with a blank first digit parses as the field reads it; one that does not
    // convert at all is refused by the dialog, and the row keeps its delay.
    void EditedDelayIsParsed_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("ms");
        // The blank counts as a zero, so one hour gives 3600000 ms, while the cell keeps the text
        // with its blank.
        QTest::newRow("blank hour digit") << " 1h00m00s000ms"
                                          << " 1h00m00s000ms" << 3600000.0;
        QTest::newRow("empty field, refused") << ""
                                              << "00h00m00s100ms" << 100.0;
    }
    void EditedDelayIsParsed() {
        QFETCH(QString, typed);
        TFixture f;
        f.Table->SetRowCells(kRowHigh, "00h00m00s100ms", QString(), QString());
        f.Detector.SetDelaiHigh(100);
        // The handler is called directly below, with no click to choose a row, so the row has to
        // be made current first.
        f.Table->setCurrentItem(f.Table->topLevelItem(kRowHigh));
        QTimer::singleShot(0, &f.Form2, [&] {
            QTRY_VERIFY(f.Form2.isVisible());
            f.Form2.SetDelaiText(typed);
            // A refusal shows its box; answer it, then leave the dialog with Cancel.
            QTimer::singleShot(0, &f.Form2, [&f] {
                // The refusal's box blocks the click on Ok below, so this timer is queued ahead of
                // it and runs inside the box's own loop. When the delay is accepted there is no
                // box, and the cast gives null.
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    box->accept();
                }
            });
            QTest::mouseClick(f.Form2.Button1, Qt::LeftButton);
            // A refused delay leaves the dialog open, and the call that opened it would not return
            // until something closes it.
            if (f.Form2.isVisible()) {
                QTest::mouseClick(f.Form2.Button2, Qt::LeftButton);
            }
        });
        f.Table->ListView1DblClick();
        QTEST(f.Table->Cell(kRowHigh, 1), "stored");
        QTEST(f.Detector.DelaiHigh(), "ms");
    }

    // Enter and F2 on the selected row open its properties, as a double-click does.
    void KeysOpenTheSelectedRow_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Enter on Down")
            << int(Qt::Key_Return) << 0 << int(kRowDown) << "Property Signal Down";
        // The keypad's Enter has a key code of its own and comes with the keypad modifier, so it
        // needs a separate case.
        QTest::newRow("keypad Enter on High") << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
                                              << int(kRowHigh) << "Property Signal High";
        QTest::newRow("F2 on Down")
            << int(Qt::Key_F2) << 0 << int(kRowDown) << "Property Signal Down";
    }
    void KeysOpenTheSelectedRow() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, row);
        TFixture f;
        f.Window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.Window));
        // Only Down gets a program, so the text found in the dialog tells which row was opened.
        f.Table->SetRowCells(kRowDown, "00h00m05s000ms", "/bin/down", QString());
        f.Table->setFocus();
        f.Table->setCurrentItem(f.Table->topLevelItem(row));
        QString caption;
        QString program;
        QTimer::singleShot(0, &f.Form2, [&] {
            QTRY_VERIFY(f.Form2.isVisible());
            caption = f.Form2.windowTitle();
            program = f.Form2.Edit1->text();
            QTest::mouseClick(f.Form2.Button2, Qt::LeftButton);
        });
        // Returns once the callback above has closed the dialog, so the captured texts are ready
        // to check.
        QTest::keyClick(f.Table, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTEST(caption, "caption");
        QCOMPARE(program, row == kRowDown ? QStringLiteral("/bin/down") : QString());
        QVERIFY(!f.Form2.isVisible());
    }

    void NoSelectionNoDialog() {
        TFixture f;
        f.Table->clearSelection();
        bool opened = false;
        // Should a dialog open after all, this notes it and closes it, so the test fails instead
        // of waiting for ever.
        QTimer::singleShot(0, &f.Form2, [&] {
            opened = f.Form2.isVisible();
            f.Form2.close();
        });
        f.Table->ListView1DblClick();
        // With no dialog there has been no event loop yet; this short wait runs one, so the timer
        // fires before its result is read.
        QTest::qWait(20);
        QVERIFY(!opened);
    }
};

QTEST_MAIN(TEventTableTest)
#include "EventTableTest.moc"
