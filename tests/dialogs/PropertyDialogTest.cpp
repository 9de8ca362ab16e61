// Tests of TForm2, the property dialog.
#include "dialogs/PropertyDialog.h"
#include "BoxWatcher.h"
#include "dialogs/MaskEdit.h"
#include "dialogs/ProgramIcon.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace orlavec;

using orlavec::test::TBoxWatcher;

namespace {

// Sets an environment variable (or the current directory) for one test and puts the old
// value back afterwards.
class TScopedEnv {
public:
    // The members are initialised before the body runs, so the old value is read before qputenv
    // replaces it. Only the pointer to the name is kept, so the name must outlive the object; a
    // string literal does.
    TScopedEnv(const char* name, const QByteArray& value)
        : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name)) {
        qputenv(name, value);
    }
    ~TScopedEnv() {
        // An unset variable and one set to an empty value are different states, so FHad decides
        // which of them to bring back.
        if (FHad) {
            qputenv(FName, FOld);
        } else {
            qunsetenv(FName);
        }
    }

private:
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

// Declare it after the QTemporaryDir it points into: locals are destroyed in reverse order, so the
// process leaves the directory before it is deleted.
class TScopedCurrentDir {
public:
    explicit TScopedCurrentDir(const QString& dir) : FOld(QDir::currentPath()) {
        QDir::setCurrent(dir);
    }
    ~TScopedCurrentDir() { QDir::setCurrent(FOld); }

private:
    QString FOld;
};

// `text` with every "%1" replaced by `root`.
QString At(QString text, const QString& root) {
    // Text without a "%1" comes back unchanged and without the warning that QString::arg would
    // print, which suits table rows holding a plain name.
    return text.replace(QStringLiteral("%1"), root);
}

void WriteFile(const QString& path, const QByteArray& content, bool executable) {
    QFile file(path);
    // A failed QVERIFY returns from this helper only; the test is marked as failed but its caller
    // carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closed before the file is made executable, because Linux refuses to run a program that is
    // still open for writing.
    file.close();
    if (executable) {
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
}

// Runs `action` once the modal loop of `dialog` is running.
void WhenShown(QDialog& dialog, std::function<void()> action) {
    // Call it before exec(): the zero timer fires once the event loop runs, which is then the
    // dialog's own. The action is copied because this function has long returned by that time,
    // while the dialog is held by reference and must stay alive. The action has to end the dialog,
    // or exec() does not return.
    QTimer::singleShot(0, &dialog, [&dialog, action] {
        QTRY_VERIFY(dialog.isVisible());
        action();
    });
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Drives TForm2 through its public widgets, text accessors and modal loop. The tests build their
// own form, so no text, focus or caret position carries over. Those that depend on PATH, the XDG
// directories or the current directory set them through the scope guards above before the form
// looks anything up, and files live in temporary directories.
class TForm2Test : public QObject {
    Q_OBJECT

private slots:
    void Layout_data() {
        // A width of -1 marks a label whose size depends on the font, so just its position is
        // compared. Positions are relative to the parent widget, as QWidget::pos() gives them.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<QString>("text");
        QTest::newRow("GroupBox2") << "GroupBox2" << QRect(0, 0, 286, 66) << "Delai";
        QTest::newRow("Bevel2") << "Bevel2" << QRect(10, 22, 34, 34) << "";
        QTest::newRow("Image2") << "Image2" << QRect(11, 23, 32, 32) << "";
        QTest::newRow("Label3") << "Label3" << QRect(50, 20, -1, -1) << "Wait for :";
        QTest::newRow("MaskEdit1") << "MaskEdit1" << QRect(51, 35, 95, 21) << "00h00m00s000ms";
        QTest::newRow("GroupBox1") << "GroupBox1" << QRect(0, 66, 286, 111) << "Execute";
        QTest::newRow("Bevel1") << "Bevel1" << QRect(10, 22, 34, 34) << "";
        QTest::newRow("Image1") << "Image1" << QRect(11, 23, 32, 32) << "";
        QTest::newRow("Label1") << "Label1" << QRect(50, 20, -1, -1) << "Program or command line :";
        QTest::newRow("Edit1") << "Edit1" << QRect(50, 35, 191, 21) << "Program";
        QTest::newRow("Button4") << "Button4" << QRect(250, 35, 26, 21) << "...";
        QTest::newRow("Label2") << "Label2" << QRect(50, 65, -1, -1) << "Parameters :";
        QTest::newRow("Edit2") << "Edit2" << QRect(50, 80, 226, 21) << "";
        QTest::newRow("Button1") << "Button1" << QRect(125, 185, 75, 25) << "Ok";
        QTest::newRow("Button2") << "Button2" << QRect(205, 185, 75, 25) << "Cancel";
    }
    void Layout() {
        QFETCH(QString, name);
        QFETCH(QRect, bounds);
        QFETCH(QString, text);
        TForm2 form;
        const std::map<QString, QWidget*> widgets = {
            {"GroupBox2", form.GroupBox2}, {"Bevel2", form.Bevel2},
            {"Image2", form.Image2},       {"Label3", form.Label3},
            {"MaskEdit1", form.MaskEdit1}, {"GroupBox1", form.GroupBox1},
            {"Bevel1", form.Bevel1},       {"Image1", form.Image1},
            {"Label1", form.Label1},       {"Edit1", form.Edit1},
            {"Button4", form.Button4},     {"Label2", form.Label2},
            {"Edit2", form.Edit2},         {"Button1", form.Button1},
            {"Button2", form.Button2}};
        // at() throws on a name missing from the map, so a new table row also needs an entry
        // there.
        QWidget* widget = widgets.at(name);
        QCOMPARE(widget->pos(), bounds.topLeft());
        if (bounds.width() > 0) {
            QCOMPARE(widget->size(), bounds.size());
        }
        QString shown;
        // The mask edit is tried before the plain line edit so that its own Text() is compared.
        // The bevels match none of the branches and keep the empty string their rows expect.
        if (auto* box = qobject_cast<QGroupBox*>(widget)) {
            shown = box->title();
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            shown = label->text();
        } else if (auto* mask = dynamic_cast<TMaskEdit*>(widget)) {
            shown = mask->Text();
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            shown = edit->text();
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            shown = button->text();
            // A default button would be pressed by Enter in a text field, which the "enter" row of
            // ModalResults rules out.
            QVERIFY(!button->isDefault());
        }
        QCOMPARE(shown, text);
    }

    void Form() {
        TForm2 form;
        QCOMPARE(form.size(), QSize(286, 215));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(form.windowTitle(), QStringLiteral("Property"));
        QCOMPARE(form.pos(), QPoint(336, 144));
        QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(form.windowFlags() & Qt::WindowMinMaxButtonsHint));
        QCOMPARE(form.font().pixelSize(), 11);
        QVERIFY(!form.windowIcon().pixmap(32, 32).isNull());
        QVERIFY(!form.Image2->pixmap().isNull());
        QCOMPARE(form.Image2->pixmap().size(), QSize(32, 32));
        QCOMPARE(form.MaskEdit1->EditMask(), QStringLiteral("!90h00m00s000ms;_"));
        // The length of a full delay such as 00h00m00s000ms, unit letters included.
        QCOMPARE(form.MaskEdit1->maxLength(), 14);

        // The wait picture is drawn where Image2 sits; the picture goes to the test output.
        form.Edit1->setText(QStringLiteral("/bin/sh"));
        // grab() renders the form without showing it. The program set just before gives the saved
        // picture an icon for Image1 too.
        const QImage shot = form.grab().toImage();
        QCOMPARE(shot.size() / shot.devicePixelRatio(), QSize(286, 215));
        // mapTo gives the position within the whole form, whatever the label's parent is; pos()
        // would be relative to that parent.
        const QPoint image2 = form.Image2->mapTo(&form, QPoint(0, 0));
        int drawn = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                drawn +=
                    shot.pixelColor(image2 + QPoint(x, y)) != form.palette().color(QPalette::Window)
                        ? 1
                        : 0;
            }
        }
        // More than 256 of the 1024 pixels must differ from the window colour, so an empty label
        // fails.
        QVERIFY(drawn > 32 * 32 / 4);
        const QString dir = qEnvironmentVariable("ORLAVEC_TEST_OUTPUT", QDir::tempPath());
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(shot.save(dir + QStringLiteral("/property-dialog.png")));
    }

    void TabOrder() {
        TForm2 form;
        form.show();
        // Waits until the window is on screen, so that the key presses meet a dialog that is ready
        // for input.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.focusWidget(), form.Edit1);
        // The full cycle from Edit1: six presses visit the other five fields and buttons and come
        // back to the start.
        const QList<QWidget*> order = {form.Button4, form.Edit2,     form.Button1,
                                       form.Button2, form.MaskEdit1, form.Edit1};
        for (QWidget* expected : order) {
            QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
            QCOMPARE(form.focusWidget(), expected);
        }
    }

    void ArrowKeysStepTheDelay_data() {
        // The caret is a character index into the 14 characters: 0 and 1 are the hours, 3 and 4
        // the minutes, 6 and 7 the seconds, 9 to 11 the milliseconds, and the unit letters lie
        // between and after them.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("expected");
        // One millisecond below zero wraps to the last moment of the day, borrowing through each
        // unit; the next row carries the other way.
        QTest::newRow("down wraps everything")
            << "00h00m00s000ms" << 11 << int(Qt::Key_Down) << 0 << "23h59m59s999ms";
        QTest::newRow("up wraps everything")
            << "23h59m59s999ms" << 11 << int(Qt::Key_Up) << 0 << "00h00m00s000ms";
        QTest::newRow("seconds carry into minutes")
            << "00h00m59s000ms" << 7 << int(Qt::Key_Up) << 0 << "00h01m00s000ms";
        // With the caret on the second hour digit, one press up from 03 is expected to land on 10,
        // not on 04.
        QTest::newRow("hours step 03 to 10")
            << "03h00m00s000ms" << 1 << int(Qt::Key_Up) << 0 << "10h00m00s000ms";
        // A blank in the hour tens is a valid start: from " 5", up gives 15 and down gives 25. The
        // result is not brought back under 24.
        QTest::newRow("blank hour tens up")
            << " 5h00m00s000ms" << 0 << int(Qt::Key_Up) << 0 << "15h00m00s000ms";
        QTest::newRow("blank hour tens down")
            << " 5h00m00s000ms" << 0 << int(Qt::Key_Down) << 0 << "25h00m00s000ms";
        QTest::newRow("shift makes no difference") << "00h00m05s000ms" << 7 << int(Qt::Key_Up)
                                                   << int(Qt::ShiftModifier) << "00h00m06s000ms";
        // Index 14 lies behind the last character, so there is no digit to step and the text stays
        // as it was.
        QTest::newRow("caret at the end")
            << "00h00m05s000ms" << 14 << int(Qt::Key_Up) << 0 << "00h00m05s000ms";
    }
    void ArrowKeysStepTheDelay() {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        TForm2 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The text is set before the focus and the caret, because setting it afterwards could move
        // the caret away from the digit under test.
        form.SetDelaiText(text);
        form.MaskEdit1->setFocus();
        form.MaskEdit1->setCursorPosition(caret);
        QTest::keyClick(form.MaskEdit1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTEST(form.DelaiText(), "expected");
        // The field keeps the focus; the caret stays with exactly one character selected,
        // and a second press steps from the same place.
        QCOMPARE(form.focusWidget(), form.MaskEdit1);
        // At index 14 there is no character that could be selected, so the selection is checked
        // for the other rows only.
        if (caret < 14) {
            QCOMPARE(form.MaskEdit1->selectionStart(), caret);
            QCOMPARE(form.MaskEdit1->selectedText().size(), 1);
            QCOMPARE(form.MaskEdit1->SelStart(), caret);
        }
    }

    void TwoPressesComeBack() {
        TForm2 form;
        form.SetDelaiText(QStringLiteral("00h00m00s000ms"));
        // Index 4 is the second minute digit. A step down from zero borrows from the hours and
        // gives 23h59m, while seconds and milliseconds stay 0. The second press is sent without
        // placing the caret again, so it works only if the first one left it there.
        form.MaskEdit1->setCursorPosition(4);
        QTest::keyClick(form.MaskEdit1, Qt::Key_Down);
        QCOMPARE(form.DelaiText(), QStringLiteral("23h59m00s000ms"));
        QTest::keyClick(form.MaskEdit1, Qt::Key_Up);
        QCOMPARE(form.DelaiText(), QStringLiteral("00h00m00s000ms"));
    }

    void PathDirectories_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QStringList>("expected");
        // The rows fix the splitting rules: the order of PATH is kept, empty entries are dropped,
        // and a trailing slash or blanks around a name stay as they are.
        QTest::newRow("two") << QByteArray("/a:/b") << QStringList{"/a", "/b"};
        QTest::newRow("trailing separator") << QByteArray("/a:/b/:") << QStringList{"/a", "/b/"};
        QTest::newRow("empty entry") << QByteArray("/a::/b") << QStringList{"/a", "/b"};
        QTest::newRow("untrimmed") << QByteArray(" /a :/b") << QStringList{" /a ", "/b"};
        QTest::newRow("empty") << QByteArray("") << QStringList{};
    }
    void PathDirectories() {
        QFETCH(QByteArray, path);
        const TScopedEnv env("PATH", path);
        QTEST(GetPathDirectories(), "expected");
    }

    void PathUnset() {
        // The guard is there for its destructor: it remembers the real PATH before the next line
        // removes the variable, so later tests get it back.
        const TScopedEnv env("PATH", "");
        qunsetenv("PATH");
        QCOMPARE(GetPathDirectories(), QStringList{});
        // With nothing to search, SearchInPath gives back its argument unchanged.
        QCOMPARE(SearchInPath(QStringLiteral("/x/ls")), QStringLiteral("/x/ls"));
    }

    // The program icon follows Edit1 through the current directory and PATH.
    void ProgramIconLookup_data() {
        // In all three columns "%1" stands for the temporary directory, which exists only once the
        // test runs.
        QTest::addColumn<QString>("pathTemplate");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found"); // "" when nothing is to be found
        QTest::newRow("second directory, no trailing separator") << "%1/first:%1/second"
                                                                 << "tool"
                                                                 << "%1/second/tool";
        QTest::newRow("directory ending in a slash") << "%1/first:%1/second/"
                                                     << "tool"
                                                     << "%1/second/tool";
        // PATH is empty in this row and the next, so the file can be found only through the text
        // itself or the current directory.
        QTest::newRow("full path") << ""
                                   << "%1/second/tool"
                                   << "%1/second/tool";
        QTest::newRow("relative to the current directory") << ""
                                                           << "here.txt"
                                                           << "%1/cwd/here.txt";
        QTest::newRow("name of a missing program directory") << "%1/first"
                                                             << "missing"
                                                             << "";
        // PATH is the root itself, which does contain an entry called "second"; the search must
        // pass over it because it is a directory.
        QTest::newRow("a directory is not a program") << "%1"
                                                      << "second"
                                                      << "";
    }
    void ProgramIconLookup() {
        QFETCH(QString, pathTemplate);
        QFETCH(QString, text);
        QFETCH(QString, found);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        for (const char* dir : {"first", "second", "cwd", "empty-xdg"}) {
            QVERIFY(QDir(root.path()).mkpath(dir));
        }
        WriteFile(root.filePath("second/tool"), "#!/bin/sh\n", true);
        WriteFile(root.filePath("cwd/here.txt"), "text\n", false);
        const TScopedEnv path("PATH", At(pathTemplate, root.path()).toLocal8Bit());
        // Both variables point to an empty directory, so that desktop entries installed on the
        // machine cannot supply an icon.
        const TScopedEnv xdgHome("XDG_DATA_HOME", root.filePath("empty-xdg").toLocal8Bit());
        const TScopedEnv xdgDirs("XDG_DATA_DIRS", root.filePath("empty-xdg").toLocal8Bit());
        const TScopedCurrentDir cwd(root.filePath("cwd"));

        // Works out the lookup step by step. "tool" first becomes <root>/cwd/tool, which does not
        // exist, so SearchInPath gets that full path and has to find <root>/second/tool by its
        // last part alone.
        const QString expanded =
            QDir::cleanPath(QDir::current().absoluteFilePath(At(text, root.path())));
        const QString searched = QFileInfo::exists(expanded) ? expanded : SearchInPath(expanded);
        if (found.isEmpty()) {
            // An unsuccessful search returns the path it was given, not an empty string.
            QCOMPARE(searched, expanded);
        } else {
            QCOMPARE(searched, At(found, root.path()));
        }

        TForm2 form;
        form.Edit1->setText(At(text, root.path()));
        // The form has to come to the same answer: a picture exactly when the row names a file to
        // be found. here.txt is not executable and still gets one.
        QCOMPARE(form.Image1->pixmap().isNull(), found.isEmpty());
        if (!found.isEmpty()) {
            // Compared in device-independent pixels, so it also holds on a scaled display.
            QCOMPARE(form.Image1->pixmap().deviceIndependentSize().toSize(), QSize(32, 32));
        }
    }

    void SameTextRefreshesOnce() {
        TForm2 form;
        // Attached after the constructor, so just the refreshes caused by the texts below are
        // counted.
        QSignalSpy refreshed(&form, &TForm2::ProgramIconRefreshed);
        form.Edit1->setText(QStringLiteral("/bin/sh"));
        form.Edit1->setText(QStringLiteral("/bin/sh"));
        // Two calls with the same text give one refresh. The missing program then makes it two and
        // clears the picture, and the single typed character makes it three.
        QCOMPARE(refreshed.count(), 1);
        QVERIFY(!form.Image1->pixmap().isNull());
        form.Edit1->setText(QStringLiteral("/no/such/program"));
        QCOMPARE(refreshed.count(), 2);
        QVERIFY(form.Image1->pixmap().isNull());
        QTest::keyClicks(form.Edit1, QStringLiteral("x"));
        QCOMPARE(refreshed.count(), 3);
    }

    // A program with a desktop entry shows the entry's icon, not the generic file icon.
    void DesktopEntryIconWins() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkpath("share/applications"));
        QVERIFY(QDir(root.path()).mkpath("bin"));
        const QString program = root.filePath("bin/orlavec-test-tool");
        WriteFile(program, "#!/bin/sh\n", true);
        // A plain red square: one pixel from the middle of the shown picture is enough to tell it
        // from a generic file icon.
        QImage red(32, 32, QImage::Format_ARGB32);
        red.fill(QColor(255, 0, 0));
        QVERIFY(red.save(root.filePath("red.png")));
        // The Exec line has quotes, an option and a field code around the path, so the match has
        // to single out the program. The two-argument arg() fills both places in one pass and
        // leaves "%u" alone.
        WriteFile(root.filePath("share/applications/tool.desktop"),
                  QStringLiteral("[Desktop Entry]\nType=Application\nName=Tool\n"
                                 "Exec=\"%1\" --flag %u\nIcon=%2\n")
                      .arg(program, root.filePath("red.png"))
                      .toUtf8(),
                  false);
        const TScopedEnv xdgHome("XDG_DATA_HOME", root.filePath("share").toLocal8Bit());
        const TScopedEnv xdgDirs("XDG_DATA_DIRS", root.filePath("share").toLocal8Bit());
        const TScopedEnv path("PATH", root.filePath("bin").toLocal8Bit());

        TForm2 form;
        // Typed without a directory, so the name must first be resolved through PATH before its
        // full path can match the entry.
        form.Edit1->setText(QStringLiteral("orlavec-test-tool"));
        const QImage shown = form.Image1->pixmap().toImage();
        QVERIFY(!shown.isNull());
        QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(255, 0, 0));

        // The image file exists but no Exec line names it, so it has no entry icon.
        QVERIFY(DesktopEntryIcon(root.filePath("red.png")).isNull());
    }

    void ModalResults_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        // 1 is the result of Ok and 2 that of Cancel; closing the window counts as Cancel. Rows
        // with two actions first show that a key leaves the dialog open and then end it with a
        // button.
        QTest::newRow("Ok") << "ok" << 1;
        QTest::newRow("Cancel") << "cancel" << 2;
        QTest::newRow("close box") << "close" << 2;
        QTest::newRow("Escape does nothing, then Ok") << "escape" << 1;
        QTest::newRow("Enter in a field does nothing, then on Cancel") << "enter" << 2;
    }
    void ModalResults() {
        QFETCH(QString, how);
        TForm2 form;
        form.setWindowTitle(QStringLiteral("Property Signal High"));
        // The texts have blanks at their ends on purpose: they must come back untrimmed, and a
        // blank in the hour tens must not keep Ok from accepting the delay.
        form.SetDelaiText(QStringLiteral(" 1h02m03s004ms"));
        form.SetProgramText(QStringLiteral("  prog name "));
        form.SetParametersText(QStringLiteral(" -a 'b c' "));
        // The row name is copied into the action, while the form is used by reference because
        // exec() below runs on this same object.
        WhenShown(form, [&form, how] {
            if (how == "ok") {
                QTest::mouseClick(form.Button1, Qt::LeftButton);
            } else if (how == "cancel") {
                QTest::mouseClick(form.Button2, Qt::LeftButton);
            } else if (how == "close") {
                form.close();
            } else if (how == "escape") {
                QTest::keyClick(&form, Qt::Key_Escape);
                QVERIFY(form.isVisible());
                QTest::mouseClick(form.Button1, Qt::LeftButton);
            } else {
                // Return and the keypad's Enter are different key codes, so both are tried.
                QTest::keyClick(form.Edit2, Qt::Key_Return);
                QTest::keyClick(form.Edit1, Qt::Key_Enter);
                QVERIFY(form.isVisible());
                // Shows that Enter did not press the browse button, which would have opened the
                // file dialog.
                QVERIFY(!form.OpenDialog1->isVisible());
                // Enter presses the button that has the focus.
                form.Button2->setFocus();
                QTest::keyClick(form.Button2, Qt::Key_Return);
            }
        });
        QTEST(form.exec(), "result");
        // Read after the loop has ended, in the rows that end in Cancel as well: closing the
        // dialog does not change its fields.
        QCOMPARE(form.DelaiText(), QStringLiteral(" 1h02m03s004ms"));
        QCOMPARE(form.Edit1->text(), QStringLiteral("  prog name "));
        QCOMPARE(form.Edit2->text(), QStringLiteral(" -a 'b c' "));
        QCOMPARE(form.ProgramText(), QStringLiteral("  prog name "));
        QCOMPARE(form.ParametersText(), QStringLiteral(" -a 'b c' "));
    }

    void Browse_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void Browse() {
        QFETCH(bool, accept);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString program = root.filePath("runme");
        WriteFile(program, "#!/bin/sh\n", true);
        TForm2 form;
        // "previous" is never created, so the file dialog has just its folder to start from, and
        // Image1 stays empty if the choice is cancelled.
        form.Edit1->setText(root.filePath("previous"));
        // Set up before the click, because click() returns only after the file dialog has been
        // closed.
        QTimer::singleShot(0, &form, [&form, &program, accept] {
            QTRY_VERIFY(form.OpenDialog1->isVisible());
            // The dialog starts on the executables entry and where Edit1 pointed.
            QCOMPARE(form.OpenDialog1->selectedNameFilter(),
                     QStringLiteral("Excecutable File (*)"));
            QCOMPARE(QDir(form.OpenDialog1->directory()).absolutePath(),
                     QFileInfo(program).absolutePath());
            if (accept) {
                form.OpenDialog1->selectFile(program);
                // accept() is protected in QFileDialog but public in QDialog. It is virtual, so
                // the file dialog's own version still runs.
                static_cast<QDialog*>(form.OpenDialog1)->accept();
            } else {
                form.OpenDialog1->reject();
            }
        });
        form.Button4->click();
        QCOMPARE(form.Edit1->text(), accept ? program : root.filePath("previous"));
        // The chosen program exists and gets an icon; after cancelling, the old text still names
        // no file.
        QCOMPARE(form.Image1->pixmap().isNull(), !accept);
    }

    // What each entry of the file types lists, as the user switches between them: the
    // executables entry every folder and every file that may be run, the other one all.
    void EachEntryListsItsFiles() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // The dialog lists the parent folder too, so ".." belongs to both lists. With 40 programs,
        // 40 documents and one folder, 42 names are expected for executables and 82 for all.
        QStringList executables{QStringLiteral("..")};
        QStringList all{QStringLiteral("..")};
        for (int i = 0; i < 40; ++i) {
            // Padded to two digits: prog00 to prog39.
            const QString program = QStringLiteral("prog%1").arg(i, 2, 10, QLatin1Char('0'));
            const QString document = QStringLiteral("doc%1.txt").arg(i, 2, 10, QLatin1Char('0'));
            WriteFile(root.filePath(program), "#!/bin/sh\n", true);
            WriteFile(root.filePath(document), "text", false);
            executables << program;
            all << program << document;
        }
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("folder")));
        executables << QStringLiteral("folder");
        all << QStringLiteral("folder");
        // Both the expected and the listed names are sorted, so the order in which the view shows
        // them does not matter.
        executables.sort();
        all.sort();

        TForm2 form;
        form.Edit1->setText(root.filePath(QStringLiteral("prog00")));
        // Filled inside the modal loop and compared again after it: first the executables, then
        // all files, then the executables once more.
        QStringList seen[3];
        // The dialog is closed whatever the checks find, so that a failure cannot hang the test.
        const auto check = [&] {
            QTRY_VERIFY(form.OpenDialog1->isVisible());
            // These are the object names that Qt's own file dialog gives its widgets, so the
            // lookup works only while the dialog is not a native one.
            auto* view = form.OpenDialog1->findChild<QListView*>(QStringLiteral("listView"));
            auto* types = form.OpenDialog1->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            QVERIFY(view != nullptr && types != nullptr);
            const auto listed = [view] {
                QStringList names;
                // The file model is a tree, so the rows are counted under the view's root, which
                // is the folder being shown.
                const QModelIndex parent = view->rootIndex();
                for (int row = 0; row < view->model()->rowCount(parent); ++row) {
                    names << view->model()->index(row, 0, parent).data().toString();
                }
                names.sort();
                return names;
            };
            // Retried until it matches, because the file model reads folders in the background and
            // the list fills up bit by bit.
            QTRY_COMPARE(listed(), executables);
            seen[0] = listed();
            // Chosen as a user does, from the keyboard.
            QTest::keyClick(types, Qt::Key_Down);
            // A key press also sends the signals of a user's choice, which setCurrentIndex() does
            // not send in full.
            QCOMPARE(types->currentIndex(), 1);
            QTRY_COMPARE(listed(), all);
            seen[1] = listed();
            QTest::keyClick(types, Qt::Key_Up);
            QCOMPARE(types->currentIndex(), 0);
            QTRY_COMPARE(listed(), executables);
            seen[2] = listed();
        };
        QTimer::singleShot(0, &form, [&] {
            check();
            form.OpenDialog1->reject();
        });
        form.Button4->click();
        QCOMPARE(seen[0], executables);
        QCOMPARE(seen[1], all);
        QCOMPARE(seen[2], executables);
    }

    // Ok does not take a delay that does not convert: the box says so, and the dialog stays
    // open with the whole field selected for typing it again.
    void RefusesADelayThatDoesNotConvert_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // The text fills the mask from the left and the open places show as underscores: "1"
        // becomes 1_h__m__s___ms.
        QTest::newRow("one digit typed") << "1"
                                         << "1_h__m__s___ms";
        QTest::newRow("empty") << ""
                               << "__h__m__s___ms";
        QTest::newRow("stopped in the seconds") << "00h00m5"
                                                << "00h00m5_s___ms";
    }
    void RefusesADelayThatDoesNotConvert() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        TForm2 form;
        form.SetDelaiText(typed);
        TBoxWatcher watcher;
        // Recorded here and checked after exec(): a failed check inside the action would leave it
        // at once, before the second click could end the dialog.
        bool stayed = false;
        bool selected = false;
        WhenShown(form, [&] {
            // Armed before the click, since that click is what brings up the box.
            watcher.Arm();
            QTest::mouseClick(form.Button1, Qt::LeftButton);
            stayed = form.isVisible();
            selected = form.focusWidget() == form.MaskEdit1 &&
                       form.MaskEdit1->selectionStart() == 0 &&
                       form.MaskEdit1->selectionLength() == 14;
            // A complete delay lets the second click on Ok through and so ends the modal loop.
            form.SetDelaiText(QStringLiteral("00h00m01s000ms"));
            QTest::mouseClick(form.Button1, Qt::LeftButton);
        });
        QCOMPARE(form.exec(), TForm2::kModalOk);
        QVERIFY(stayed);
        QVERIFY(selected);
        QCOMPARE(watcher.Caption, QStringLiteral("Error"));
        // The box quotes the field as it appears, underscores included, not the shorter text that
        // was set.
        QCOMPARE(watcher.Text, QLatin1Char('"') + shown +
                                   QStringLiteral("\" is not a delay: fill in every digit, as in "
                                                  "00h00m05s000ms."));
        QCOMPARE(form.DelaiText(), QStringLiteral("00h00m01s000ms"));
    }

    // The trial run gives its program what a fired event would: the row's event, the
    // meter's level at that moment, the threshold and the input.
    void TrialRunCarriesTheEventData() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString out = root.filePath("env.txt");
        const QString program = root.filePath("trial");
        // The script keeps the ORLAVEC_ variables except the tests' own ORLAVEC_TEST_ ones, and
        // sorts them so that the result can be compared as one text. arg() puts the path in at
        // each "%1".
        WriteFile(program,
                  QStringLiteral("#!/bin/sh\nenv | grep '^ORLAVEC_' | grep -v '^ORLAVEC_TEST_' "
                                 "| sort > '%1.part'\nmv '%1.part' '%1'\n")
                      .arg(out)
                      .toUtf8(),
                  true);
        TForm2 form;
        int level = 12;
        form.SetTrialEvent("Down");
        // The function is stored and not called for good here: it captures the level by reference,
        // so the 87 set below must arrive and the 12 must not.
        form.SetTrialValues([&level] {
            return TTrialValues{level, 25, QStringLiteral("Monitor of Null Output")};
        });
        form.Edit1->setText(program);
        level = 87; // read when the trial runs
        QTest::mouseDClick(form.Image1, Qt::LeftButton);
        // The program writes the file whole, renaming it into place.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out), 10000);
        QCOMPARE(ReadFile(out), QByteArray("ORLAVEC_DEVICE=Monitor of Null Output\n"
                                           "ORLAVEC_EVENT=Down\nORLAVEC_LEVEL=87\n"
                                           "ORLAVEC_THRESHOLD=25\n"));
    }

    // A trial that cannot start says why in a box, as the log says it for a fired event.
    void TrialRunThatCannotStartSaysWhy_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<QString>("reason");
        // The rows have one cause each: the first file does not exist, the second lacks the right
        // to run, and the third could run but has an open quote in its parameters.
        QTest::newRow("missing program") << "missing/alarm"
                                         << ""
                                         << "no such file";
        QTest::newRow("no right to run") << "plain.sh"
                                         << ""
                                         << "not executable";
        QTest::newRow("unmatched quote") << "tool.sh"
                                         << "--say \"unclosed"
                                         << "unmatched quote in the parameters";
    }
    void TrialRunThatCannotStartSaysWhy() {
        QFETCH(QString, file);
        QFETCH(QString, parameters);
        QFETCH(QString, reason);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        WriteFile(root.filePath("plain.sh"), "#!/bin/sh\n", false);
        WriteFile(root.filePath("tool.sh"), "#!/bin/sh\n", true);
        TForm2 form;
        form.Edit1->setText(root.filePath(file));
        form.Edit2->setText(parameters);
        TBoxWatcher watcher;
        // Has to come before the double-click, which brings up the box.
        watcher.Arm();
        QTest::mouseDClick(form.Image1, Qt::LeftButton);
        QCOMPARE(watcher.Caption, QStringLiteral("Error"));
        // The message holds the full path and the reason. Both are filled in by one arg() call, so
        // a percent sign in the path cannot be taken for a placeholder.
        QCOMPARE(watcher.Text,
                 QStringLiteral("Not started: %1: %2").arg(root.filePath(file), reason));
    }

    // A double-click on the program's picture runs it, parameters split as a shell would.
    void TrialRun() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString out = root.filePath("out.txt");
        const QString program = root.filePath("trial");
        // The script writes each argument on a line of its own, which shows where one ends and the
        // next begins. "%s" is not a placeholder of arg() and reaches the shell unchanged.
        WriteFile(
            program,
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part'\nmv '%1.part' '%1'\n")
                .arg(out)
                .toUtf8(),
            true);
        TForm2 form;
        form.Edit1->setText(program);
        form.Edit2->setText(QStringLiteral("one 'two three'"));
        QTest::mouseDClick(form.Image1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out), 10000);
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Two lines, not three: the quotes keep "two three" together as one argument and are
        // themselves removed.
        QCOMPARE(file.readAll(), QByteArray("one\ntwo three\n"));
    }
};

// Widgets need a QApplication, which this main sets up before the tests run.
QTEST_MAIN(TForm2Test)
#include "PropertyDialogTest.moc"
