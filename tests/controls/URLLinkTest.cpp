/*
 * Drives a link label with made-up mouse events and checks its font, its size and what a click
 * starts. Font tests send enter and leave straight to a label that is never shown, then read its
 * state at once. Click tests need an exposed window and real press and release handling. What they
 * launch is a shell script that initTestCase puts first on PATH, and the script's log, shared
 * through FBin and FLog, is the evidence. Its absence counts as well, so each click row begins by
 * deleting it.
 */
#include "controls/URLLink.h"
#include "ControlRender.h"

#include <QEnterEvent>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace orlavec;
using namespace orlavec::test;

namespace {

// The about box's link: blue Arial, 12 pixels high; underlined while hovered.
TFont AboutFont() {
    // The height is set in pixels, so it does not vary with the screen's resolution, and
    // pixelSize() gives back 12. For a font sized in points pixelSize() would be -1.
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    return TFont{f, QColor(Qt::blue)};
}

// The font comes by value, so the caller's own stays without the underline.
TFont Underlined(TFont font) {
    font.Font.setUnderline(true);
    return font;
}

// sendEvent delivers before it returns, so the caller may check the label on the next line.
// Neither a visible window nor a real pointer is involved.
void Enter(QWidget& w) {
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(&w, &e);
}

void Leave(QWidget& w) {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(&w, &e);
}

} // namespace

class TURLLinkTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this once before the other slots. The changed PATH holds for the whole process
    // and is inherited by whatever the label starts.
    void initTestCase() {
        // Whatever the label launches lands in this folder's log instead of on the desktop.
        QVERIFY(FBin.isValid());
        FLog = FBin.filePath(QStringLiteral("launched.log"));
        // The script logs the name it was called by, a blank and its arguments. Only %1 is a place
        // marker for arg(), so both %s reach the shell's printf as they are. It appends, so a
        // second launch would show as a second line.
        const QString script = QStringLiteral("#!/bin/sh\nprintf '%s %s\\n' \"$(basename \"$0\")\" "
                                              "\"$*\" >> '%1'\n")
                                   .arg(FLog);
        // Both names get the same script: xdg-open has to be found through PATH, while opener is
        // started by its full path.
        for (const char* name : {"xdg-open", "opener"}) {
            QFile f(FBin.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(script.toUtf8());
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // The folder goes in front so that its xdg-open is found before an installed one. The old
        // PATH must follow, because the script itself needs basename.
        qputenv("PATH",
                (FBin.path() + QLatin1Char(':') + qEnvironmentVariable("PATH")).toLocal8Bit());
    }

    void EnterAndLeaveSwapFonts_data() {
        QTest::addColumn<TFont>("normal");
        QTest::addColumn<TFont>("focus");
        QTest::newRow("about box: only the underline changes")
            << AboutFont() << Underlined(AboutFont());
        QFont serif(QStringLiteral("DejaVu Serif"));
        // This font is sized in points and the normal one in pixels, so a swap back that missed
        // the size would show in pixelSize().
        serif.setPointSize(14);
        serif.setBold(true);
        serif.setItalic(true);
        QTest::newRow("every attribute differs")
            << AboutFont() << TFont{serif, QColor(Qt::darkRed)};
    }

    void EnterAndLeaveSwapFonts() {
        QFETCH(TFont, normal);
        QFETCH(TFont, focus);
        TURLLink link;
        link.SetLabelFont(normal);
        link.SetFocusFont(focus);
        link.SetCaption(QStringLiteral("orlavec.example"));

        TFont atEnter;
        TFont atLeave;
        // The slot runs inside Enter(), so it records the font at the moment of the signal: the
        // swap must already be done when listeners are told.
        connect(&link, &TURLLink::MouseEnter, this, [&](QObject* sender) {
            QCOMPARE(sender, &link);
            atEnter = link.LabelFont();
        });
        connect(&link, &TURLLink::MouseLeave, this, [&](QObject*) { atLeave = link.LabelFont(); });

        Enter(link);
        QCOMPARE(link.LabelFont(), focus);
        QCOMPARE(atEnter, focus);
        Leave(link);
        QCOMPARE(link.LabelFont(), normal);
        QCOMPARE(atLeave, normal);
        // These look at single attributes of the QFont, apart from the comparison of TFont as a
        // whole.
        QCOMPARE(link.LabelFont().Font.family(), normal.Font.family());
        QCOMPARE(link.LabelFont().Font.pixelSize(), normal.Font.pixelSize());
        QCOMPARE(link.LabelFont().Font.underline(), false);
    }

    void AutoSizeFollowsTheFont() {
        TURLLink link;
        link.SetLabelFont(AboutFont());
        TFont big = AboutFont();
        big.Font.setPixelSize(30);
        link.SetFocusFont(big);
        link.SetCaption(QStringLiteral("orlavec.example"));
        // Taken after font and caption are both set, since the size follows from the two. The
        // label has to come back to exactly this size after the 30 pixel font.
        const QSize normal = link.size();
        Enter(link);
        QVERIFY(link.width() > normal.width());
        QVERIFY(link.height() > normal.height());
        Leave(link);
        QCOMPARE(link.size(), normal);
    }

    void FocusFontIsACopy() {
        TURLLink link;
        TFont source = Underlined(AboutFont());
        link.SetFocusFont(source);
        // Changing the source after the call must reach neither the stored focus font nor the font
        // shown on the next enter.
        source.Font.setPixelSize(40);
        source.Color = Qt::green;
        QCOMPARE(link.FocusFont(), Underlined(AboutFont()));
        Enter(link);
        QCOMPARE(link.LabelFont(), Underlined(AboutFont()));
    }

    void FontChangesOutsideSurviveInsideAreLost() {
        TURLLink link;
        link.SetLabelFont(AboutFont());
        link.SetFocusFont(Underlined(AboutFont()));

        TFont changed = AboutFont();
        changed.Color = Qt::darkGreen;
        link.SetLabelFont(changed); // pointer outside
        Enter(link);
        Leave(link);
        QCOMPARE(link.LabelFont(), changed);

        // On leaving, the label goes back to the font it had on entering. The bold one set in
        // between is therefore dropped, and the dark green one set before returns.
        Enter(link);
        TFont during = changed;
        during.Font.setBold(true);
        link.SetLabelFont(during); // pointer over the label
        Leave(link);
        QCOMPARE(link.LabelFont(), changed);
    }

    void Click_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("handler"); // 0 own action, 1 replaced, 2 removed
        QTest::addColumn<bool>("releaseInside");
        QTest::addColumn<QString>("launched");
        QTest::addColumn<int>("handlerCalls");
        const QString url = QStringLiteral("https://orlavec.example/about");
        QTest::newRow("empty Link does nothing") << QString() << 0 << true << QString() << 0;
        QTest::newRow("a URL goes to the desktop's opener")
            << url << 0 << true << QStringLiteral("xdg-open ") + url << 0;
        // "@opener" is a mark that Click() replaces by the full path of the script in FBin.
        // Without arguments the script logs "opener" and a blank, and both sides are trimmed
        // before they are compared.
        QTest::newRow("a program is started")
            << QStringLiteral("@opener") << 0 << true << QStringLiteral("opener ") << 0;
        QTest::newRow("released outside: no click") << url << 0 << false << QString() << 0;
        QTest::newRow("replaced OnClick") << url << 1 << true << QString() << 1;
        // The target is a valid URL here, so the row shows that removing the handler also stops
        // the label's own action.
        QTest::newRow("removed OnClick") << url << 2 << true << QString() << 0;
    }

    void Click() {
        QFETCH(QString, target);
        QFETCH(int, handler);
        QFETCH(bool, releaseInside);
        QFETCH(QString, launched);
        QFETCH(int, handlerCalls);
        // The script appends, so a log left by an earlier row would be taken for a launch by this
        // one.
        QFile::remove(FLog);

        TURLLink link;
        link.SetCaption(QStringLiteral("orlavec.example"));
        link.SetLink(target == QStringLiteral("@opener") ? FBin.filePath(QStringLiteral("opener"))
                                                         : target);
        int calls = 0;
        if (handler == 1) {
            link.SetOnClick([&](QObject* sender) {
                QCOMPARE(sender, &link);
                ++calls;
            });
        } else if (handler == 2) {
            // An empty function is not the same as leaving the handler alone: row 0 still
            // launches, row 2 must not.
            link.SetOnClick({});
        }
        link.show();
        QVERIFY(QTest::qWaitForWindowExposed(&link));

        const QPoint inside = link.rect().center();
        QTest::mousePress(&link, Qt::LeftButton, {}, inside);
        // The point (-20, -20) lies outside the label, so the press is not completed as a click.
        QTest::mouseRelease(&link, Qt::LeftButton, {}, releaseInside ? inside : QPoint(-20, -20));
        QCOMPARE(calls, handlerCalls);

        QFile log(FLog);
        if (launched.isEmpty()) {
            QTest::qWait(500); // time enough for a wrongly started child to have written
            QVERIFY(!log.exists());
        } else {
            // The launched process runs on its own, so the log is polled for up to ten seconds.
            // The shell creates the file before printf writes to it, hence the check of the size
            // as well as of existence.
            QTRY_VERIFY_WITH_TIMEOUT(log.exists() && log.size() > 0, 10000);
            QVERIFY(log.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(log.readAll()).trimmed(), launched.trimmed());
        }
    }

    void WriteRenders() {
        TURLLink link;
        link.SetLabelFont(AboutFont());
        link.SetFocusFont(Underlined(AboutFont()));
        link.SetCaption(QStringLiteral("orlavec.example"));
        const QImage normal = RenderWidget(link);
        QVERIFY(SaveRender(normal, QStringLiteral("urllink-normal")));
        Enter(link);
        const QImage hovered = RenderWidget(link);
        QVERIFY(SaveRender(hovered, QStringLiteral("urllink-hovered")));
        // The pointer over the link shows: the two pictures differ.
        QVERIFY(hovered != normal);
    }

private:
    // The folder goes when the test object is destroyed, so the scripts and the log last through
    // all the slots.
    QTemporaryDir FBin;
    QString FLog;
};

QTEST_MAIN(TURLLinkTest)
#include "URLLinkTest.moc"
