/*
 * Tests a helper that pulls a window's edges onto the work area of the primary screen when they
 * come within a set distance of it or pass beyond it. The slots show a real window, wait until it
 * is exposed, attach the helper and then move or resize the window. Coordinates are those of the
 * outer frame and are derived from the current work area, so the rows do not assume a screen size.
 * The window system may apply changes late, so results are polled with QTRY_COMPARE.
 */
#include "controls/MagneticForm.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtTest>

#include <memory>

using namespace orlavec;

namespace {

// Leaves out the space reserved by panels and taskbars, so the edges tested are not necessarily
// those of the screen.
QRect WorkArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The work area's right and bottom lie just outside it.
int Right() {
    // QRect::right() would give one less. With a work area from 0 and 1,920 wide this returns
    // 1920, so a 261 wide frame touching the edge starts at 1659.
    return WorkArea().x() + WorkArea().width();
}

int Bottom() {
    return WorkArea().y() + WorkArea().height();
}

// The frame the window system draws around the client area.
QMargins FrameMargins(const QWidget& form) {
    // The frame is known once the window system has shown the window, so callers wait for exposure
    // first; before that the margins can come out as zero.
    const QRect f = form.frameGeometry();
    const QRect g = form.geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

// Asks for outer bounds, the way a user's drag of the frame does.
void SetFrameGeometry(QWidget& form, const QRect& frame) {
    // setGeometry places the client area, so the margins come off first. With 8 on the left and 30
    // on top, a frame asked for at (100, 100) puts the client area at (108, 130).
    form.setGeometry(frame.marginsRemoved(FrameMargins(form)));
}

} // namespace

class TMagneticFormTest : public QObject {
    Q_OBJECT

private slots:
    // Each row starts from a 261 × 260 window in the middle of the work area and asks for
    // `requested` (a move when only the position differs, a resize otherwise).
    void SnapsOnMoveAndResize_data() {
        QTest::addColumn<int>("delta");
        QTest::addColumn<QRect>("requested");
        QTest::addColumn<QRect>("expected");
        const int l = WorkArea().x();
        const int t = WorkArea().y();
        const int r = Right();
        const int b = Bottom();
        const int y = t + 100;
        // The distance is inclusive: a gap of 10 is pulled and a gap of 11 in the next row is not.
        QTest::newRow("left within 10: pulled")
            << 10 << QRect(l + 10, y, 261, 260) << QRect(l, y, 261, 260);
        QTest::newRow("left at 11: stays")
            << 10 << QRect(l + 11, y, 261, 260) << QRect(l + 11, y, 261, 260);
        QTest::newRow("left beyond: pulled back")
            << 10 << QRect(l - 50, y, 261, 260) << QRect(l, y, 261, 260);
        QTest::newRow("right within 10: moved onto it")
            << 10 << QRect(r - 10 - 261, y, 261, 260) << QRect(r - 261, y, 261, 260);
        QTest::newRow("right at 11: stays")
            << 10 << QRect(r - 11 - 261, y, 261, 260) << QRect(r - 11 - 261, y, 261, 260);
        QTest::newRow("bottom within 10: moved onto it")
            << 10 << QRect(l + 100, b - 8 - 260, 261, 260) << QRect(l + 100, b - 260, 261, 260);
        QTest::newRow("top within 10: pulled")
            << 10 << QRect(l + 100, t + 3, 261, 260) << QRect(l + 100, t, 261, 260);
        // The frame asked for runs from l + 8 to l + 361. Snapping the left border widens it by 8
        // to 361, so the right edge stays put; shifting the window instead would move it.
        QTest::newRow("left border dragged to 8: right edge kept")
            << 10 << QRect(l + 8, y, 261 + 92, 260) << QRect(l, y, 261 + 100, 260);
        QTest::newRow("right border dragged near the edge: stretched onto it")
            << 10 << QRect(l + 200, y, r - 4 - (l + 200), 260)
            << QRect(l + 200, y, r - (l + 200), 260);
        // A distance of 0 turns off the pull from inside but still brings back a window that has
        // crossed the edge.
        QTest::newRow("D 0: one pixel in stays")
            << 0 << QRect(l + 1, y, 261, 260) << QRect(l + 1, y, 261, 260);
        QTest::newRow("D 0: on the edge") << 0 << QRect(l, y, 261, 260) << QRect(l, y, 261, 260);
        QTest::newRow("D 0: beyond is pulled back")
            << 0 << QRect(l - 1, y, 261, 260) << QRect(l, y, 261, 260);
    }

    void SnapsOnMoveAndResize() {
        QFETCH(int, delta);
        QFETCH(QRect, requested);
        QFETCH(QRect, expected);
        QWidget form;
        form.setGeometry(WorkArea().x() + 150, WorkArea().y() + 150, 261, 260);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The first geometry sized the client area; this one makes the frame itself 261 by 260,
        // the size that the rows and the check for a move rely on.
        SetFrameGeometry(form, QRect(WorkArea().x() + 150, WorkArea().y() + 150, 261, 260));
        QTRY_COMPARE(form.frameGeometry().size(), QSize(261, 260));
        // Attached after the size has settled, so SizingMode at the end reflects the requested
        // change and not the set-up.
        auto* magnet = new TMagneticForm(&form);
        QCOMPARE(magnet->OwnerForm(), &form);
        QCOMPARE(magnet->DeltaMagnet(), 10);
        magnet->SetDeltaMagnet(delta);
        if (requested.size() == form.frameGeometry().size()) {
            // move() takes the frame's corner, so no margins are needed here, unlike in the resize
            // branch.
            form.move(requested.topLeft());
        } else {
            SetFrameGeometry(form, requested);
        }
        QTRY_COMPARE(form.frameGeometry(), expected);
        QCOMPARE(magnet->SizingMode(), requested.size() != QSize(261, 260));
    }

    // A window wider than the work area: the right edge is tested last and wins.
    void RightEdgeWinsOverLeft_data() {
        QTest::addColumn<bool>("sizing");
        QTest::newRow("resized: both edges onto the work area's") << true;
        QTest::newRow("moved: the right edge onto the work area's right") << false;
    }

    void RightEdgeWinsOverLeft() {
        QFETCH(bool, sizing);
        // With a work area of 0 to 1,920 this is 1,996. A resize to 5 through 2,001 ends as 0
        // through 1,920; a move keeps the width, so with no frame margins the left edge ends at
        // -76.
        const int wide = WorkArea().width() + 76;
        QWidget form;
        form.setGeometry(WorkArea().x() + 50, WorkArea().y() + 50, sizing ? 100 : wide, 100);
        if (!sizing) {
            form.setMinimumWidth(wide); // nothing may narrow it
        }
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TMagneticForm magnet(&form);
        if (sizing) {
            SetFrameGeometry(form, QRect(WorkArea().x() + 5, WorkArea().y() + 60, wide, 100));
            QTRY_COMPARE(form.frameGeometry(),
                         QRect(WorkArea().x(), WorkArea().y() + 60, WorkArea().width(), 100));
        } else {
            form.move(WorkArea().x() + 5, WorkArea().y() + 60);
            QTRY_COMPARE(form.frameGeometry().topLeft(),
                         QPoint(Right() - form.frameGeometry().width(), WorkArea().y() + 60));
            // Confirms that the window is still too wide; had it been narrowed, both edges could
            // fit and the row would prove nothing about which one wins.
            QVERIFY(form.frameGeometry().width() > WorkArea().width());
        }
        QCOMPARE(magnet.SizingMode(), sizing);
    }

    void UnattachedOrDetachedDoesNothing_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("owner is no window") << 0;
        QTest::newRow("owner is a child widget") << 1;
        QTest::newRow("destroyed before the move") << 2;
    }

    void UnattachedOrDetachedDoesNothing() {
        QFETCH(int, how);
        QWidget form;
        auto* child = new QWidget(&form);
        QObject plain;
        form.setGeometry(WorkArea().x() + 150, WorkArea().y() + 150, 261, 260);
        std::unique_ptr<TMagneticForm> magnet;
        if (how == 0) {
            magnet = std::make_unique<TMagneticForm>(&plain);
        } else if (how == 1) {
            magnet = std::make_unique<TMagneticForm>(child);
        } else {
            // Attaches properly and checks it before destroying the helper, so this case shows
            // that a working attachment is undone.
            magnet = std::make_unique<TMagneticForm>(&form);
            QCOMPARE(magnet->OwnerForm(), &form);
            magnet.reset();
        }
        if (magnet) {
            QCOMPARE(magnet->OwnerForm(), nullptr);
        }
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Three pixels from the left edge is inside the default distance of 10, so a helper still
        // acting on the form would pull it to the edge.
        const QPoint target(WorkArea().x() + 3, WorkArea().y() + 150);
        form.move(target);
        QTRY_COMPARE(form.frameGeometry().topLeft(), target);
        // Give a wrongly attached magnet every chance to act.
        QTest::qWait(50);
        QCOMPARE(form.frameGeometry().topLeft(), target);
    }
};

QTEST_MAIN(TMagneticFormTest)
#include "MagneticFormTest.moc"
