// Tests of TAbout and TAPropos, the about box.
#include "dialogs/AboutBox.h"
#include "controls/URLLink.h"

#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace orlavec;

namespace {

// What the box shows, line by line, to compare two showings.
QStringList Snapshot(const TAbout& about) {
    // The order fixes the indexes the tests use: 0 to 7 are version texts, with the version line
    // at 3, then 8 is the path, 9 the date and size, and 10 the link. Label7 therefore comes after
    // Label9.
    QStringList lines;
    for (const QLabel* label :
         {about.Label1, about.Label2, about.Label3, about.Label4, about.Label5, about.Label6,
          about.Label8, about.Label9, about.Label7, about.Label10}) {
        lines << label->text();
    }
    lines << about.URLLink1->text();
    return lines;
}

// Opens the box; while it shows, `inspect` looks at it and the Ok button closes it. Returns
// whether it showed. A box that does not close is closed by a watchdog and fails the test.
bool OpenAndInspect(TAPropos& apropos, const std::function<void(TAbout&)>& inspect) {
    TAbout& about = *apropos.AboutForm();
    bool shown = false;
    bool stuck = false;
    QTimer look;
    look.setSingleShot(true);
    QObject::connect(&look, &QTimer::timeout, [&] {
        // When OpenDlg declines to show the box, nothing may be inspected or clicked, and shown
        // stays false.
        if (!about.isVisible()) {
            return;
        }
        shown = true;
        inspect(about);
        QTest::mouseClick(about.Button1, Qt::LeftButton);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Rejecting the dialog ends its modal loop, so OpenDlg returns and the failure can be reported
    // instead of hanging the run.
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        stuck = true;
        about.reject();
    });
    // Both timers must be running before OpenDlg, because that call blocks while the box shows and
    // they fire from its event loop. A zero timeout runs once that loop starts handling events.
    look.start(0);
    watchdog.start(10000);
    apropos.OpenDlg();
    // A box that never showed can leave both timers pending, so they are stopped before the result
    // is worked out.
    look.stop();
    watchdog.stop();
    if (stuck) {
        qWarning("the about box did not close");
        return false;
    }
    return shown && !about.isVisible();
}

// Gives information with exactly one translation and HasRoot at its default. Tests that need a
// second translation or no root change the result.
TVersionInfo Translation(std::vector<std::pair<std::string, std::string>> strings,
                         std::uint16_t language = 0x040C) {
    TVersionInfo info;
    info.Present = true;
    info.Translations.push_back({language, 0x04E4, std::move(strings)});
    return info;
}

// Resizing gives the file its length without writing contents, which is enough where just the size
// matters. Opening with WriteOnly also empties a file that already exists.
bool WriteFile(const QString& path, qint64 size) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.resize(size);
}

// The time can be set only through an open file. ReadWrite keeps the length, whereas WriteOnly
// would cut the file to 0 bytes and spoil the size that FileLine expects.
bool SetModified(const QString& path, const QDateTime& when) {
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a TVersionInfo in the VersionLines table. It has to stand
// at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(TVersionInfo)

class TAboutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Whatever the link launches lands in a log instead of on the desktop.
        QVERIFY(FBin.isValid());
        FLog = FBin.filePath(QStringLiteral("launched.log"));
        QFile opener(FBin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write(
            QStringLiteral("#!/bin/sh\necho \"xdg-open $*\" >> '%1'\n").arg(FLog).toUtf8());
        // Closing flushes the script to disk, so that it is complete before something runs it.
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The folder goes in front of the old PATH, so the script is found before the system's
        // xdg-open while other programs can still be found.
        qputenv("PATH",
                (FBin.path() + QLatin1Char(':') + qEnvironmentVariable("PATH")).toLocal8Bit());
        FOwner.resize(100, 100);
    }

    // Runs after each test and each data row. FileLine changes the default locale, and a failed
    // check leaves that function early, so the reset belongs here and not at its end.
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    // The height column is the font's pixel size, not the label's height. Rows follow the labels
    // from top to bottom, so Label7 comes after Label9. Label2 ends at 17 + 59 = 76, just inside
    // the 77 pixel high banner that FormFrame checks.
    void FormLayout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("bold");
        QTest::newRow("Label1") << "Label1" << QRect(80, 1, 326, 24) << "Trebuchet MS" << 19
                                << true;
        QTest::newRow("Label2") << "Label2" << QRect(80, 17, 326, 59) << "Haettenschweiler" << 48
                                << true;
        QTest::newRow("Label3") << "Label3" << QRect(80, 88, 326, 16) << "Arial" << 13 << false;
        QTest::newRow("Label4") << "Label4" << QRect(80, 104, 326, 16) << "Arial" << 13 << false;
        QTest::newRow("Label5") << "Label5" << QRect(80, 120, 326, 15) << "Arial" << 12 << false;
        QTest::newRow("Label6") << "Label6" << QRect(80, 136, 326, 15) << "Arial" << 12 << false;
        QTest::newRow("Label8") << "Label8" << QRect(80, 152, 326, 15) << "Arial" << 12 << false;
        QTest::newRow("Label9") << "Label9" << QRect(80, 168, 326, 15) << "Arial" << 12 << false;
        QTest::newRow("Label7") << "Label7" << QRect(80, 190, 326, 15) << "MS Sans Serif" << 11
                                << false;
        QTest::newRow("Label10") << "Label10" << QRect(80, 205, 326, 15) << "MS Sans Serif" << 11
                                 << false;
    }

    void FormLayout() {
        QFETCH(QString, name);
        QFETCH(QRect, bounds);
        QFETCH(QString, family);
        QFETCH(int, height);
        QFETCH(bool, bold);
        TAbout about;
        const std::map<QString, QLabel*> labels = {
            {"Label1", about.Label1},  {"Label2", about.Label2}, {"Label3", about.Label3},
            {"Label4", about.Label4},  {"Label5", about.Label5}, {"Label6", about.Label6},
            {"Label7", about.Label7},  {"Label8", about.Label8}, {"Label9", about.Label9},
            {"Label10", about.Label10}};
        const QLabel* label = labels.at(name);
        QCOMPARE(label->geometry(), bounds);
        QCOMPARE(label->font().families().value(0), family);
        QCOMPARE(label->font().pixelSize(), height);
        QCOMPARE(label->font().bold(), bold);
        QVERIFY(!label->autoFillBackground()); // the banner shows through
        // The face drawn: the named one, or its stand-in on a system without it.
        QString drawn = QFontInfo(label->font()).family();
        // Qt may report a family as "Name [Foundry]". Without a bracket indexOf gives -1, and
        // left(-1) returns the whole name, so both forms work.
        drawn = drawn.left(drawn.indexOf(QLatin1String(" ["))); // without its foundry
        qInfo().noquote() << name << "asks for" << family << "and is drawn in" << drawn;
        QVERIFY2(label->font().families().contains(drawn), qPrintable(drawn));
    }

    void FormFrame() {
        TAbout about;
        QCOMPARE(about.windowTitle(), QStringLiteral("A Propos"));
        QCOMPARE(about.size(), QSize(410, 280));
        // Equal minimum and maximum sizes mean the user cannot resize the box, which the absolute
        // positions checked here depend on.
        QCOMPARE(about.minimumSize(), about.maximumSize());
        // The banner is one pixel wider than the 410 pixel form, so its last column is clipped.
        QCOMPARE(about.Image2->geometry(), QRect(0, 0, 411, 77));
        QCOMPARE(about.Image2->pixmap().size(), QSize(411, 77));
        QCOMPARE(about.Image1->geometry(), QRect(16, 16, 32, 32));
        QCOMPARE(about.Bevel1->geometry(), QRect(80, 223, 326, 3));
        QCOMPARE(about.Image3->geometry(), QRect(80, 230, 16, 16));
        const QImage small = about.Image3->pixmap().toImage();
        QCOMPARE(small.size(), QSize(16, 16));
        // An alpha of 0 in the corner shows that the small picture kept its transparency when it
        // was loaded.
        QCOMPARE(qAlpha(small.pixel(0, 0)), 0);
        QCOMPARE(about.URLLink1->pos(), QPoint(100, 230));
        QCOMPARE(about.URLLink1->LabelFont().Color, QColor(0, 0, 255));
        QCOMPARE(about.URLLink1->LabelFont().Font.pixelSize(), 12);
        // The focus font must equal the normal one in everything but the underline, so the
        // expected value is made from a copy with just that changed.
        TFont focus = about.URLLink1->LabelFont();
        focus.Font.setUnderline(true);
        QCOMPARE(about.URLLink1->FocusFont(), focus);
        QCOMPARE(about.URLLink1->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(about.Button1->geometry(), QRect(330, 250, 75, 25));
        QCOMPARE(about.Button1->text(), QStringLiteral("Ok"));
        QVERIFY(about.Button1->isDefault());
    }

    // The running executable stands for the program: its own compiled-in values show.
    void ShowsTheProgramsOwnValues() {
        TAPropos apropos(&FOwner);
        apropos.SetFilename(QCoreApplication::applicationFilePath());
        QStringList seen;
        QImage render;
        // The text and the picture are taken inside the callback, while the box is still visible;
        // the Ok click comes right after it.
        QVERIFY(OpenAndInspect(apropos, [&](TAbout& about) {
            seen = Snapshot(about);
            render = about.grab().toImage();
        }));
        // For a person to look at.
        const QString out = qEnvironmentVariable("ORLAVEC_TEST_OUTPUT", QDir::tempPath());
        QVERIFY(QDir().mkpath(out + QStringLiteral("/dialogs")));
        QVERIFY(render.save(out + QStringLiteral("/dialogs/about.png")));
        QCOMPARE(seen.value(1), QStringLiteral("Orlavec"));
        QCOMPARE(seen.value(2), QStringLiteral("Audio signal detector"));
        QCOMPARE(seen.value(3), QStringLiteral("Version 1.0 (Build 1.0.0.1)"));
        QCOMPARE(seen.value(10), QStringLiteral("orlavec.org"));
        QVERIFY(!seen.value(0).isEmpty()); // CompanyName
        QVERIFY(!seen.value(4).isEmpty()); // LegalCopyright
    }

    void VersionLines_data() {
        QTest::addColumn<TVersionInfo>("info");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("versionLine");
        QTest::newRow("both versions") << Translation({{"CompanyName", "Maker"},
                                                       {"ProductVersion", "1.0"},
                                                       {"FileVersion", "1.0.0.1"}})
                                       << true << "Maker"
                                       << "Version 1.0 (Build 1.0.0.1)";
        QTest::newRow("only FileVersion") << Translation({{"FileVersion", "2.3.4.5"}}) << true << ""
                                          << " (Build 2.3.4.5)";
        // The second company must not appear. This checks through the dialog itself that the first
        // translation wins.
        TVersionInfo two = Translation({{"CompanyName", "First"}, {"ProductVersion", "1"}});
        two.Translations.push_back({0x0409, 0x04E4, {{"CompanyName", "Second"}}});
        QTest::newRow("two translations: the first") << two << true << "First"
                                                     << "Version 1";
        // A default TVersionInfo has Present false, which still opens the box. The two rows below
        // have Present true but lack a part, and that keeps it closed.
        QTest::newRow("no version information: lines empty") << TVersionInfo{} << true << ""
                                                             << "";
        TVersionInfo noRoot = Translation({{"CompanyName", "Maker"}});
        noRoot.HasRoot = false;
        QTest::newRow("no root: not shown") << noRoot << false << ""
                                            << "";
        TVersionInfo noTranslation;
        noTranslation.Present = true;
        QTest::newRow("no translation table: not shown") << noTranslation << false << ""
                                                         << "";
    }

    void VersionLines() {
        QFETCH(TVersionInfo, info);
        QFETCH(bool, shown);
        QFETCH(QString, company);
        QFETCH(QString, versionLine);
        TAPropos apropos(&FOwner);
        // The provider ignores the path and hands back the row's value, so no real file with such
        // version data is needed. It captures info by reference; info is declared before apropos
        // and so outlives it.
        apropos.SetVersionProvider([&](const QString&) { return info; });
        apropos.SetFilename(QCoreApplication::applicationFilePath());
        QStringList seen;
        // For rows that must not show, the callback never runs and seen stays empty, so its values
        // are looked at only when the box showed.
        QCOMPARE(OpenAndInspect(apropos, [&](TAbout& about) { seen = Snapshot(about); }), shown);
        if (shown) {
            QCOMPARE(seen.value(0), company);
            QCOMPARE(seen.value(3), versionLine);
            // The path and date lines show with or without version information.
            QVERIFY(!seen.value(8).isEmpty());
            QVERIFY(!seen.value(9).isEmpty());
        } else {
            // The form exists even though it was not shown, and its first line must be empty
            // rather than hold part of the refused information.
            QCOMPARE(apropos.AboutForm()->Label1->text(), QString());
        }
    }

    // The unit changes at 1,000,000 bytes, yet the division is by powers of 1024: 999999 / 1024 =
    // 976.56 gives 976,6 Ko, 1000000 / 1048576 = 0.954 gives 0,95 Mo, and 12345 / 1024 = 12.056
    // gives 12,06 Ko. The locale sets the date format and the decimal mark, but Ko and Mo stay the
    // same in both.
    void FileLine_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        const QLocale fr(QLocale::French, QLocale::France);
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QTime afternoon(14, 7, 9);
        QTest::newRow("fr 999,999")
            << fr << qint64(999999) << afternoon << "05/03/2024 14:07:09 (976,6 Ko)";
        QTest::newRow("fr 1,000,000")
            << fr << qint64(1000000) << afternoon << "05/03/2024 14:07:09 (0,95 Mo)";
        QTest::newRow("fr 12,345")
            << fr << qint64(12345) << afternoon << "05/03/2024 14:07:09 (12,06 Ko)";
        QTest::newRow("us 999,999")
            << us << qint64(999999) << afternoon << "3/5/24 2:07:09 PM (976.6 Ko)";
        QTest::newRow("us 1,000,000")
            << us << qint64(1000000) << afternoon << "3/5/24 2:07:09 PM (0.95 Mo)";
        QTest::newRow("us 12,345")
            << us << qint64(12345) << afternoon << "3/5/24 2:07:09 PM (12.06 Ko)";
        // A time of exactly 00:00:00 is left out of the line; the next row shows that one second
        // later it is back.
        QTest::newRow("midnight: no time")
            << fr << qint64(12345) << QTime(0, 0) << "05/03/2024 (12,06 Ko)";
        QTest::newRow("a second past midnight")
            << fr << qint64(12345) << QTime(0, 0, 1) << "05/03/2024 00:00:01 (12,06 Ko)";
    }

    void FileLine() {
        QFETCH(QLocale, locale);
        QFETCH(qint64, size);
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        // The box formats with the default locale, so this must come before it is opened.
        QLocale::setDefault(locale);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sample.bin"));
        QVERIFY(WriteFile(file, size));
        // The time is set after the file is written, because creating and resizing it would stamp
        // it with the current time.
        QVERIFY(SetModified(file, QDateTime(QDate(2024, 3, 5), time)));
        TAPropos apropos(&FOwner);
        apropos.SetFilename(file);
        QString line;
        QVERIFY(OpenAndInspect(apropos, [&](TAbout& about) { line = about.Label10->text(); }));
        QCOMPARE(line, expected);
    }

    // A missing file gives -1, which cannot be a real length, and an invalid date, so callers can
    // tell that there is nothing to show.
    void MissingFileInfo() {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("none"));
        QCOMPARE(GetFileSizeOf(missing), std::int64_t{-1});
        QVERIFY(!GetFileDateOf(missing).isValid());
    }

    // The depth is the number of folders added below the temporary one. The last row's name of 90
    // letters is meant to be too wide by itself, so that just the name remains.
    void ShortensThePath_data() {
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("name");
        const QString plain = QStringLiteral("the-program-file-name");
        QTest::newRow("short path: whole") << 0 << plain;
        QTest::newRow("long path: leftmost directories go") << 8 << plain;
        QTest::newRow("very long path") << 40 << plain;
        QTest::newRow("name too wide: only the name") << 2 << QString(90, QLatin1Char('n'));
    }

    void ShortensThePath() {
        QFETCH(int, depth);
        QFETCH(QString, name);
        QTemporaryDir dir;
        QString folder = dir.path();
        // Gives /directory-0/directory-1 and so on; with a depth of 0 the file lies directly in
        // the temporary folder.
        for (int i = 0; i < depth; ++i) {
            folder += QStringLiteral("/directory-%1").arg(i);
        }
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QLatin1Char('/') + name;
        QVERIFY(WriteFile(file, 1));
        TAPropos apropos(&FOwner);
        apropos.SetFilename(file);
        QString shown;
        QFont font;
        QVERIFY(OpenAndInspect(apropos, [&](TAbout& about) {
            shown = about.Label7->text();
            font = about.Label7->font();
        }));
        // Widths depend on the font the system really draws and on the length of the temporary
        // path. The expected form is therefore chosen by measuring with the label's own font, not
        // by the row's name.
        const QFontMetrics metrics(font);
        // The path may take 316 pixels, 10 fewer than the label's width of 326.
        if (metrics.horizontalAdvance(file) <= 316) {
            QCOMPARE(shown, file);
            return;
        }
        if (metrics.horizontalAdvance(QStringLiteral(".../") + name) > 316) {
            QCOMPARE(shown, name); // the name is never cut, even when it does not fit
            return;
        }
        QVERIFY2(metrics.horizontalAdvance(shown) <= 316, qPrintable(shown));
        // What is left of the folders is their right-hand end, after "/.../" or "...".
        const QString marker = shown.startsWith(QLatin1String("/.../")) ? QStringLiteral("/.../")
                                                                        : QStringLiteral(".../");
        QVERIFY2(shown.startsWith(marker), qPrintable(shown));
        // The slash in front makes sure that whole folder names were dropped and none was cut in
        // the middle.
        QVERIFY(file.endsWith(QLatin1Char('/') + shown.mid(marker.size())));
        // and no more was dropped than needed: one more folder back would not fit.
        const QString rest = shown.mid(marker.size());
        // Rebuilds the path with one more folder. If "/tmp/x/directory-0/name" is shown as
        // "/.../directory-0/name", rest is "directory-0/name", before is "/tmp/x" and oneMore is
        // "x", so "/.../x/directory-0/name" must be wider than 316 pixels. The extra 1 taken off
        // is the slash between before and rest.
        const QString before = file.left(file.size() - rest.size() - 1);
        const QString oneMore = before.mid(before.lastIndexOf(QLatin1Char('/')) + 1);
        if (marker == QLatin1String("/.../") && !before.isEmpty()) {
            QVERIFY(metrics.horizontalAdvance(marker + oneMore + QLatin1Char('/') + rest) > 316);
        }
    }

    // The same TAPropos is opened three times, so that text kept in its form between showings
    // would be noticed.
    void OpenDlgTwiceShowsTheSame() {
        TAPropos apropos(&FOwner);
        apropos.SetFilename(QCoreApplication::applicationFilePath());
        QStringList first;
        QStringList second;
        QVERIFY(OpenAndInspect(apropos, [&](TAbout& about) { first = Snapshot(about); }));
        QVERIFY(OpenAndInspect(apropos, [&](TAbout& about) { second = Snapshot(about); }));
        QCOMPARE(second, first);
        // Two empty snapshots would also be equal, so one known line is checked as well.
        QCOMPARE(first.value(3), QStringLiteral("Version 1.0 (Build 1.0.0.1)"));

        // Nothing of a richer file stays behind when a file without version values follows.
        QTemporaryDir dir;
        const QString plain = dir.filePath(QStringLiteral("plain.txt"));
        QVERIFY(WriteFile(plain, 10));
        apropos.SetFilename(plain);
        QStringList third;
        QVERIFY(OpenAndInspect(apropos, [&](TAbout& about) { third = Snapshot(about); }));
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(third.value(i), QString());
        }
        QCOMPARE(third.value(10), QString());
    }

    void OpenDlgWhileShowingOnlyRefills() {
        TAPropos apropos(&FOwner);
        apropos.SetFilename(QCoreApplication::applicationFilePath());
        QString versionLine;
        QVERIFY(OpenAndInspect(apropos, [&](TAbout& about) {
            // The wrong text is put in on purpose: it can only disappear if the second OpenDlg
            // fills the labels again.
            about.Label4->setText(QStringLiteral("stale"));
            apropos.OpenDlg(); // a nested modal loop here would never end
            versionLine = about.Label4->text();
        }));
        QCOMPARE(versionLine, QStringLiteral("Version 1.0 (Build 1.0.0.1)"));
    }

    void NothingShows_data() {
        QTest::addColumn<bool>("windowOwner");
        QTest::addColumn<bool>("fileExists");
        QTest::newRow("owner not a window") << false << true;
        QTest::newRow("file missing") << true << false;
    }

    void NothingShows() {
        QFETCH(bool, windowOwner);
        QFETCH(bool, fileExists);
        // Both owners are declared before the boxes that use them, so they are destroyed after
        // them.
        QObject plainOwner;
        QWidget child(&FOwner);
        TAPropos apropos(windowOwner ? static_cast<QObject*>(&FOwner) : &plainOwner);
        QTemporaryDir dir;
        apropos.SetFilename(fileExists ? QCoreApplication::applicationFilePath()
                                       : dir.filePath(QStringLiteral("gone")));
        // Without old text in the label, the check that a refused opening empties the form would
        // pass by itself.
        apropos.AboutForm()->Label2->setText(QStringLiteral("old"));
        QVERIFY(!OpenAndInspect(apropos, [](TAbout&) {}));
        QCOMPARE(apropos.AboutForm()->Label2->text(), QString()); // emptied all the same

        TAPropos childOwned(&child); // a widget inside a window is no window
        childOwned.SetFilename(QCoreApplication::applicationFilePath());
        // The file exists here, so the owner is the only reason left for the box not to show. The
        // child's parent is a window, but that does not count.
        QVERIFY(!OpenAndInspect(childOwned, [](TAbout&) {}));
    }

    void LinkOpensTheHostAndOkCloses() {
        // The script appends to one log shared by the whole run, so earlier lines have to go
        // first.
        QFile::remove(FLog);
        TAPropos apropos(&FOwner);
        apropos.SetFilename(QCoreApplication::applicationFilePath());
        QVERIFY(OpenAndInspect(apropos, [](TAbout& about) {
            // The link is clicked while the box is open; OpenAndInspect then clicks Ok, which must
            // still close the box after a launch.
            QTest::mouseClick(about.URLLink1, Qt::LeftButton, {}, QPoint(2, 2));
        }));
        QFile log(FLog);
        // The script runs as a separate process and may write after the box has closed, so the
        // test waits for a log that is not empty, up to 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(log.exists() && log.size() > 0, 10000);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(log.readAll()).trimmed(),
                 QStringLiteral("xdg-open http://orlavec.org/"));
    }

    // OpenAndInspect is not used here because it clicks Ok itself, which would hide whether Enter
    // works.
    void EnterPressesOk() {
        TAPropos apropos(&FOwner);
        apropos.SetFilename(QCoreApplication::applicationFilePath());
        TAbout& about = *apropos.AboutForm();
        bool closedByEnter = false;
        QTimer::singleShot(0, &about, [&] {
            // The key goes to the dialog and not to Button1, so it can only close the box through
            // the dialog's own handling of Enter.
            QTest::keyClick(&about, Qt::Key_Return);
            // Read right after the key press, so a box closed later by the watchdog does not count
            // as closed by Enter.
            closedByEnter = !about.isVisible();
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, &about, &QDialog::reject);
        watchdog.start(10000);
        apropos.OpenDlg();
        QVERIFY(closedByEnter);
    }

    // The file's icon: the themed icon named after it, as an installed desktop entry has it.
    void ShowsTheFilesIcon() {
        // A theme laid out as an install puts the program's icon.
        QTemporaryDir icons;
        const QString apps = icons.filePath(QStringLiteral("hicolor/32x32/apps"));
        QVERIFY(QDir().mkpath(apps));
        QFile index(icons.filePath(QStringLiteral("hicolor/index.theme")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        // Qt finds a theme's icons through this index: the folder must be listed under Directories
        // and have its own section with a size.
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps\n\n"
                    "[32x32/apps]\nSize=32\nType=Fixed\n");
        index.close();
        QImage red(32, 32, QImage::Format_ARGB32);
        red.fill(QColor(255, 0, 0));
        QVERIFY(red.save(apps + QStringLiteral("/about-icon-sample.png")));
        // The search paths and the theme name belong to the whole process, so they are saved to
        // keep later tests unaffected.
        const QStringList savedPaths = QIcon::themeSearchPaths();
        const QString savedTheme = QIcon::themeName();
        QIcon::setThemeSearchPaths({icons.path()});
        QIcon::setThemeName(QStringLiteral("hicolor"));

        QTemporaryDir dir;
        // The file name equals the icon's name without ".png", which is what ties the two
        // together. The other file has no icon of its own in this theme.
        const QString withIcon = dir.filePath(QStringLiteral("about-icon-sample"));
        const QString other = dir.filePath(QStringLiteral("about-other.txt"));
        QVERIFY(WriteFile(withIcon, 10));
        QVERIFY(WriteFile(other, 10));
        TAPropos apropos(&FOwner);
        apropos.SetFilename(withIcon);
        QImage first;
        QVERIFY(OpenAndInspect(apropos,
                               [&](TAbout& about) { first = about.Image1->pixmap().toImage(); }));
        apropos.SetFilename(other);
        QImage second;
        QVERIFY(OpenAndInspect(apropos,
                               [&](TAbout& about) { second = about.Image1->pixmap().toImage(); }));
        // Put back before the comparisons below, because a failed QCOMPARE returns from the
        // function at once.
        QIcon::setThemeSearchPaths(savedPaths);
        QIcon::setThemeName(savedTheme);
        QCOMPARE(first.size(), QSize(32, 32));
        // The centre pixel is enough to recognise the icon, since the whole picture is one plain
        // red.
        QCOMPARE(QColor(first.pixel(16, 16)), QColor(255, 0, 0));
        // The next file's icon replaces it (or, with none at all, the picture is emptied).
        QVERIFY(second.isNull() || QColor(second.pixel(16, 16)) != QColor(255, 0, 0));
    }

private:
    // Deletes its folder when the test object is destroyed, so the script and the log last for the
    // whole run.
    QTemporaryDir FBin;
    QString FLog;
    // A top-level widget that is never shown here: a box needs its owner to be a window, not a
    // visible one.
    QWidget FOwner;
};

// Creates the QApplication before the test object, which is required because FOwner is a widget
// and a member of it.
QTEST_MAIN(TAboutTest)
#include "AboutBoxTest.moc"
