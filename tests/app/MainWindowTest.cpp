// Tests of TForm1, the main window.
#include "app/window/MainWindow.h"
#include "BoxWatcher.h"
#include "FakeBackend.h"
#include "app/window/EventTable.h"
#include "audio/BackendFactory.h"
#include "controls/VuMeter.h"
#include "core/LevelText.h"
#include "dialogs/PropertyDialog.h"
#include "platform/StartupEntry.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orlavec;

using orlavec::test::TBoxWatcher;

namespace {

// Gives an empty array for a file that cannot be opened as well as for an empty one, so a QTRY
// macro can poll a file that a script has yet to write. Where absence itself matters, the tests
// ask QFile::exists instead.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The texts of the log's lines, without their date and time.
QStringList Events(const QPlainTextEdit* memo) {
    QStringList events;
    for (const QString& line : memo->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Section 1 onwards is what follows the first tab: a line made of a stamp, a tab and
        // "Signal High" gives "Signal High". Later tabs would stay in the text, and a line without
        // a tab gives an empty string.
        events << line.section(QLatin1Char('\t'), 1);
    }
    return events;
}

// Replaces the whole file. The data is flushed when f goes out of scope, so a form built on the
// next line reads it complete. A failing QVERIFY records the failure but returns only from this
// helper, not from the test that called it.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// What the program writes on its standard error while one lives.
class TStderrCapture {
public:
    // Redirects the descriptor rather than the stream, so whatever writes to descriptor 2 is
    // caught, Qt's messages included. The flush comes first, so that text buffered earlier still
    // goes to the old target and not into the capture.
    explicit TStderrCapture(const QString& path) : FPath(path) {
        std::fflush(stderr);
        FSaved = ::dup(STDERR_FILENO);
        std::FILE* file = std::fopen(path.toLocal8Bit().constData(), "w");
        ::dup2(::fileno(file), STDERR_FILENO);
        // Closes only the descriptor that fopen made. The copy that dup2 put on STDERR_FILENO
        // keeps the file open until Restore.
        std::fclose(file);
    }
    ~TStderrCapture() { Restore(); }
    // Ends the capture before reading, so nothing written after the first call is included.
    // Further calls find the descriptor already restored and read the same file again, which lets
    // a test call this more than once.
    QByteArray Text() {
        Restore();
        return ReadAll(FPath);
    }

private:
    // Runs from Text and again from the destructor. FSaved is the guard: it holds the saved
    // descriptor while the capture lasts and -1 afterwards, so the second run neither restores nor
    // closes anything.
    void Restore() {
        if (FSaved >= 0) {
            // Pushes what is still buffered into the capture file; after the dup2 below it would
            // come out on the real standard error.
            std::fflush(stderr);
            ::dup2(FSaved, STDERR_FILENO);
            ::close(FSaved);
            FSaved = -1;
        }
    }
    QString FPath;
    int FSaved = -1;
};

// The lines of the program's own messages on standard error (Qt's warnings left out).
QList<QByteArray> OwnLines(const QByteArray& text) {
    // The prefix is tested at the start of a line, so a Qt warning that merely mentions the
    // program further on is not counted.
    QList<QByteArray> own;
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith("orlavec: ")) {
            own << line;
        }
    }
    return own;
}

// The log's lines without their date and time.
QStringList LogTexts(const QPlainTextEdit* memo) {
    QStringList texts;
    for (const QString& line : memo->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        texts << line.section(QLatin1Char('\t'), 1);
    }
    return texts;
}

// U+2212, the typographic minus sign, not the ASCII hyphen. The expected level texts are compared
// character by character, so the two are not interchangeable.
const QString kMinus = QStringLiteral("\u2212");
const QString kDash = QStringLiteral(" \u2014 ");

} // namespace

// Qt Test runs the private slots in the order they are declared, with init before each one and
// before each row of its _data companion. A typical test writes a settings file, builds a form on
// it and the fake backend, drives the controls, and then compares widgets, log, saved file and the
// calls the backend counted. The order of declaration matters at the end, where the last test asks
// the application to exit.
class TForm1Test : public QObject {
    Q_OBJECT

private:
    // One folder for the whole run, not one for each test. Only the settings file is removed
    // between tests, so other files stay behind and a test that depends on a fresh one has to
    // remove or rewrite it.
    QTemporaryDir FDir;
    // The forms get a bare pointer to this backend, so it has to outlive them. It does, because
    // the forms are locals of a test and init replaces the backend only before the next one.
    std::unique_ptr<TFakeBackend> FFake;

    QString Ini() const { return FDir.filePath(QStringLiteral("orlavec.ini")); }
    QString Exe() const { return FDir.filePath(QStringLiteral("orlavec")); }
    // `ini` is the file to save in and the first choice for reading. `origin` names installed
    // settings to start from while `ini` does not exist yet; left empty, there are none.
    TForm1Options Options(const QString& ini, const QString& origin = {}) const {
        return {.ExecutablePath = Exe(),
                .ConfigPath = ini,
                .ConfigOrigin = origin,
                .Backend = FFake.get()};
    }

    // The form reads its settings and lists the inputs while it is being built. A settings file, a
    // changed device list or an armed box watcher therefore has to be in place before this call.
    std::unique_ptr<TForm1> NewForm() { return std::make_unique<TForm1>(Options(Ini())); }

private slots:
    void init() {
        QVERIFY(FDir.isValid());
        // The result is ignored on purpose: remove also returns false when there is no file, which
        // is the usual case.
        QFile::remove(Ini());
        FFake = std::make_unique<TFakeBackend>();
        // Moves the per-user configuration folder into the temporary one, so that the startup
        // entry which a later test adds and removes is not the one of the user running the tests.
        qputenv("XDG_CONFIG_HOME", FDir.filePath(QStringLiteral("config")).toUtf8());
    }

    void FirstStartWithoutSettings() {
        const auto form = NewForm();
        QCOMPARE(form->TrackBar1->value(), 25);
        QCOMPARE(form->ComboBox1->currentIndex(), 0);
        QCOMPARE(form->ComboBox1->itemText(0), QStringLiteral("[Wave mapper]"));
        // The mapper entry and the fake's two inputs. A list index is therefore the device number
        // plus one: index 0 is the mapper and index 1 is device 0.
        QCOMPARE(form->ComboBox1->count(), 3);
        QCOMPARE(form->ListView1->RowDelai(kRowHigh), QStringLiteral("00h00m00s100ms"));
        QCOMPARE(form->ListView1->RowDelai(kRowDown), QStringLiteral("00h00m05s000ms"));
        QCOMPARE(form->Detector().DelaiHigh(), 100.0);
        QCOMPARE(form->Detector().DelaiDown(), 5000.0);
        QVERIFY(!form->RecordButton->isChecked());
        QCOMPARE(form->RecordButton->text(), QStringLiteral("&Start"));
        QCOMPARE(form->windowTitle(), QStringLiteral("Orlavec"));
        QCOMPARE(form->StateIconIndex(), 0);
        // A missing settings file is a normal first start and puts no line in the log.
        QVERIFY(form->Memo1->toPlainText().isEmpty());
    }

    void SaveWritesTheDocumentedLayout() {
        const auto form = NewForm();
        form->ComboBox1->setCurrentIndex(1);
        form->TrackBar1->setValue(180);
        form->ListView1->SetRowCells(kRowHigh, QStringLiteral("00h00m00s100ms"),
                                     QStringLiteral("/usr/local/bin/alarm"),
                                     QStringLiteral("--loud"));
        form->RecordButtonClick();
        QVERIFY(form->RecordButton->isChecked());
        form->SaveConfig();
        // The comparison is byte for byte, so the order of the keys, the empty values and the CR
        // LF line ends are all part of it. Top, Left, Width and Height are the design's bounds,
        // since the form was neither shown nor moved. Index 1 in the list is stored as Device=0.
        const QByteArray expected =
            "[orlavec]\r\nTop=174\r\nLeft=421\r\nWidth=261\r\nHeight=260\r\n"
            "WindowState=0\r\nNotify=0\r\n\r\n[Input]\r\nDevice=0\r\nDeviceName=Fake input 1\r\n"
            "Threshold=180\r\n"
            "Record=1\r\nDelaiHigh=00h00m00s100ms\r\n"
            "ShellHigh=/usr/local/bin/alarm\r\nParamHigh=--loud\r\n"
            "DelaiDown=00h00m05s000ms\r\nShellDown=\r\nParamDown=\r\n";
        QCOMPARE(ReadAll(Ini()), expected);
    }

    void SettingsComeBackAndRecordStartsCapture() {
        // Covers the looser forms accepted on reading: plain line feeds, a hexadecimal threshold
        // (0x20 is 32), and quotes that are dropped while the blanks inside them are kept. The
        // blank in front of 1h counts as a zero digit, so that delay is 1 x 3600 x 1000 = 3600000
        // ms.
        WriteAll(Ini(),
                 "[orlavec]\nTop=50\nLeft=60\nWidth=300\nHeight=280\n[Input]\nDevice=1\n"
                 "Threshold=0x20\nRecord=1\nDelaiHigh=00h00m02s000ms\nShellHigh=\"/bin/x y\"\n"
                 "ParamHigh=-a\nDelaiDown=\" 1h00m00s000ms\"\n");
        const auto form = NewForm();
        QCOMPARE(form->TrackBar1->value(), 32);
        // Device=1 without a DeviceName is taken by its number, which puts it at index 1 + 1 = 2.
        QCOMPARE(form->ComboBox1->currentIndex(), 2);
        QCOMPARE(form->ListView1->RowProgram(kRowHigh), std::string("/bin/x y"));
        QCOMPARE(form->Detector().DelaiHigh(), 2000.0);
        QCOMPARE(form->Detector().DelaiDown(), 3600000.0);
        QCOMPARE(NormalLeft, 60);
        QCOMPARE(NormalWidth, 300);
        // Record was on: capture started on device 1 at once.
        QVERIFY(form->WaveInput.Active());
        QCOMPARE(FFake->LastOpenDevice, 1);
        QVERIFY(form->RecordButton->isChecked());
        QCOMPARE(form->RecordButton->text(), QStringLiteral("&Stop"));
        QVERIFY(form->Memo1->toPlainText().endsWith(QStringLiteral("\tSignal Start")));
    }

    // The derived fields have to agree with the basic ones: one channel of 8 bits makes a block of
    // 1 byte, and 44100 blocks a second make 44100 bytes a second. A buffer of 4408 bytes then
    // lasts 4408 / 44100 s, just under 100 ms.
    void CapturesEightBitMonoAt44100InBuffersOf4408Bytes() {
        const auto form = NewForm();
        const WAVEFORMATEX& f = form->WaveInput.WaveFormat.Format;
        QCOMPARE(int(f.wFormatTag), int(WAVE_FORMAT_PCM));
        QCOMPARE(int(f.nChannels), 1);
        QCOMPARE(f.nSamplesPerSec, 44100u);
        QCOMPARE(f.nAvgBytesPerSec, 44100u);
        QCOMPARE(int(f.nBlockAlign), 1);
        QCOMPARE(int(f.wBitsPerSample), 8);
        QCOMPARE(int(f.cbSize), 18);
        QCOMPARE(form->WaveInput.BufferSize(), 4408);
    }

    void CapturedBuffersReachTheDetectorAndTheMeter() {
        // With a delay of zero the first loud buffer is enough to fire the event, so the test need
        // not wait. No threshold is given, so the default of 25 applies, far below the level
        // delivered.
        WriteAll(Ini(), "[Input]\nRecord=1\nDelaiHigh=00h00m00s000ms\n");
        const auto form = NewForm();
        QVERIFY(FFake->Deliver(255));
        // The level arrives while the event loop runs, which the QTRY macros do as they wait. A
        // plain QCOMPARE here could look before the buffer had been handled.
        QTRY_COMPARE(form->VuMeter1->Value(), 253);
        QTRY_VERIFY(form->Memo1->toPlainText().contains(QStringLiteral("\tSignal High")));
        QCOMPARE(form->StateIconIndex(), 1);
        QCOMPARE(form->ListView1->RowImage(kRowHigh), kImageHighFired);
        // Stopping resets the rows and the tray picture.
        form->RecordButton->click();
        QVERIFY(!form->WaveInput.Active());
        QCOMPARE(form->StateIconIndex(), 0);
        QCOMPARE(form->VuMeter1->Value(), 0);
        QVERIFY(form->Memo1->toPlainText().endsWith(QStringLiteral("\tSignal Stop")));
    }

    void ADelayWithABlankFirstDigitSurvivesSaveAndLoad() {
        {
            // The inner scope destroys this form before the second one is built, so the second can
            // know the delay only from the file.
            const auto form = NewForm();
            form->ListView1->SetRowCells(kRowDown, QStringLiteral(" 1h00m00s000ms"), QString(),
                                         QString());
            form->SaveConfig();
        }
        const auto form = NewForm();
        QCOMPARE(form->ListView1->RowDelai(kRowDown), QStringLiteral(" 1h00m00s000ms"));
        QCOMPARE(form->Detector().DelaiDown(), 3600000.0);
    }

    void GarbageSettingsLoadWithDefaults() {
        static const char kHead[] =
            "\x00\x01\xff\xfe[orlavec\n=\nno equals sign here\n[Input]\nThreshold=";
        // The text starts with a zero byte, so its length has to come from the array's size and
        // not from a string function, which would stop at once. The 1 taken off is the literal's
        // own terminator.
        QByteArray garbage(kHead, sizeof kHead - 1);
        // Three values that do not convert: a number too large for an integer, a word for the
        // device and a word for the switch. Each falls back to its default without a log line;
        // only the delay below is reported.
        garbage += "99999999999999999999\nDevice=abc\nRecord=yes\n";
        garbage += "DelaiHigh=" + QByteArray(10000, 'x') + "\n";
        garbage += "[Input]\nThreshold=7\nRecord=1\n"; // a second section of the name is not read
        garbage += QByteArray(300, '\xee') + "\n[orlavec]\nWidth=-5\nTop=\n";
        WriteAll(Ini(), garbage);
        // Has to be in place before the form is built, because the report about the delay is
        // written while the settings load.
        TStderrCapture err(FDir.filePath(QStringLiteral("stderr.txt")));
        const auto form = NewForm();
        QCOMPARE(form->TrackBar1->value(), 25);
        QCOMPARE(form->ComboBox1->currentIndex(), 0);
        QVERIFY(!form->RecordButton->isChecked());
        // The 1,023 characters of garbage are no delay: the key's default stands in, said once.
        QCOMPARE(form->ListView1->RowDelai(kRowHigh), QStringLiteral("00h00m00s100ms"));
        QCOMPARE(form->Detector().DelaiHigh(), 100.0);
        QCOMPARE(LogTexts(form->Memo1).size(), 1);
        QVERIFY(LogTexts(form->Memo1).at(0).contains(QStringLiteral("DelaiHigh=xxxx")));
        QCOMPARE(OwnLines(err.Text()).size(), 1);
        QVERIFY(OwnLines(err.Text()).at(0).contains("DelaiHigh=xxxx"));
        // Top (empty) and the missing Left and Height keep the design's; a width below
        // nothing gives the smallest window.
        QCOMPARE(QRect(NormalLeft, NormalTop, NormalWidth, NormalHeight),
                 QRect(421, 174, 150, 260));
        // The window itself has to agree with the stored bounds: Left 421, Top 174 and Height 260
        // from the design, and the width of -5 raised to the minimum of 150.
        QCOMPARE(form->geometry(), QRect(421, 174, 150, 260));
    }

    // Bounds in the settings beyond the screen (800 x 800 here), or of absurd sizes: the
    // window moves whole onto the screen, keeps its size where it fits, and a save stores
    // what it got.
    void BoundsBeyondTheScreenAreBroughtOntoIt_data() {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("placed");
        // On the 800 x 800 screen a window 300 wide can start at 800 - 300 = 500 at most, so 1800
        // becomes 500 while Top stays as it was. In the same way 330 high gives 800 - 330 = 470
        // for the row below the screen.
        QTest::newRow("right of the screen")
            << QRect(1800, 174, 300, 330) << QRect(500, 174, 300, 330);
        QTest::newRow("left of the screen")
            << QRect(-400, 174, 300, 330) << QRect(0, 174, 300, 330);
        QTest::newRow("below the screen") << QRect(200, 900, 300, 330) << QRect(200, 470, 300, 330);
        QTest::newRow("across the right edge")
            << QRect(600, 174, 300, 330) << QRect(500, 174, 300, 330);
        // A size of zero is raised to the smallest window, 150 x 120. The position already fits
        // and is kept.
        QTest::newRow("no size") << QRect(200, 120, 0, 0) << QRect(200, 120, 150, 120);
        // The size is cut to the screen's 800 x 800 first; only the corner 0, 0 then leaves the
        // window whole on the screen, so the stored position gives way.
        QTest::newRow("larger than the screen")
            << QRect(200, 120, 32767, 32767) << QRect(0, 0, 800, 800);
    }
    void BoundsBeyondTheScreenAreBroughtOntoIt() {
        QFETCH(QRect, stored);
        QFETCH(QRect, placed);
        // The expected positions are worked out for this screen. On another one the test stops
        // here with the real cause instead of with puzzling coordinates.
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
        WriteAll(Ini(), QStringLiteral("[orlavec]\nLeft=%1\nTop=%2\nWidth=%3\nHeight=%4\n")
                            .arg(stored.x())
                            .arg(stored.y())
                            .arg(stored.width())
                            .arg(stored.height())
                            .toUtf8());
        const auto form = NewForm();
        QCOMPARE(QRect(NormalLeft, NormalTop, NormalWidth, NormalHeight), placed);
        QCOMPARE(form->frameGeometry(), placed);
        form->SaveConfig();
        const QByteArray saved = ReadAll(Ini());
        // The first element names std::pair and so fixes the type of the list; the others can then
        // be bare braces.
        for (const auto& [key, value] : {std::pair{"Left", placed.x()},
                                         {"Top", placed.y()},
                                         {"Width", placed.width()},
                                         {"Height", placed.height()}}) {
            // The line feed in the wanted text ends the number, so that 50 cannot pass for 500. It
            // directly follows the value because a file that came with plain line feeds keeps them
            // when saved, whereas a newly made file gets CR LF.
            QVERIFY2(saved.contains(QByteArray(key) + '=' + QByteArray::number(value) + "\n"),
                     saved.constData());
        }
    }

    void ADeviceThatNamesNoEntryLeavesTheListUnselected_data() {
        QTest::addColumn<QByteArray>("device");
        QTest::newRow("past the list") << QByteArray("7");
        // The largest 32-bit int. The list index is one more than the device number, and that sum
        // does not fit into an int, so the number has to be refused before the addition can wrap
        // round to some valid entry.
        QTest::newRow("the largest number") << QByteArray("2147483647");
    }
    void ADeviceThatNamesNoEntryLeavesTheListUnselected() {
        QFETCH(QByteArray, device);
        WriteAll(Ini(), "[Input]\nDevice=" + device + "\n");
        const auto form = NewForm();
        QCOMPARE(form->ComboBox1->currentIndex(), -1);
        form->SaveConfig();
        // With nothing selected the index is -1, and the device number one below it is -2. That
        // keeps it apart from -1, the number which belongs to the mapper at index 0.
        QVERIFY(ReadAll(Ini()).contains("Device=-2\n"));
        TBoxWatcher watcher;
        // The box appears during RecordButtonClick and its text is read right after that call, so
        // the watcher has to be waiting beforehand.
        watcher.Arm();
        form->RecordButtonClick();
        QCOMPARE(watcher.Text, QStringLiteral("Could not open the input device for recording."));
        QVERIFY(!form->WaveInput.Active());
    }

    void ASavedInputIsFoundByItsNameWhereverItIsNow() {
        // Saved when the desk was device 0; another input now sorts before it.
        FFake->Devices = {"USB headset", "Desk", "Line in"};
        // The number and the name disagree on purpose: device 0 is now the headset. The name wins,
        // so Desk is opened as device 1, and the save below corrects the stored number.
        WriteAll(Ini(), "[Input]\nDevice=0\nDeviceName=Desk\nRecord=1\n");
        const auto form = NewForm();
        QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("Desk"));
        QVERIFY(form->WaveInput.Active());
        QCOMPARE(FFake->LastOpenDevice, 1);
        form->SaveConfig();
        QVERIFY(ReadAll(Ini()).contains("Device=1\nDeviceName=Desk\n"));
    }

    void AMissingInputIsShownAndWaitedForWithoutABox() {
        WriteAll(Ini(), "[Input]\nDevice=5\nDeviceName=USB mic\nRecord=1\n");
        const auto form = NewForm();
        QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("USB mic (missing)"));
        // The mapper, the fake's two inputs, and an extra entry that stands for the missing one.
        QCOMPARE(form->ComboBox1->count(), 4);
        QVERIFY(!form->WaveInput.Active());
        // The missing input is recognised from the list alone: no open is tried on device 5 or on
        // any substitute.
        QCOMPARE(FFake->CallCount(TFakeOp::Open), 0);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(form->RecordButton->isChecked()); // still monitoring, waiting for the input
        QCOMPARE(form->RecordButton->text(), QStringLiteral("&Stop"));
        QVERIFY(form->Memo1->toPlainText().endsWith(QStringLiteral("\tInput missing: USB mic")));
        QVERIFY(form->TrayIcon()->toolTip().contains(QStringLiteral("Input missing since ")));
        QVERIFY(form->TrayIcon()->toolTip().endsWith(QStringLiteral(" USB mic")));
        // Saving keeps the input by its name.
        form->SaveConfig();
        // The entry for a missing input has no device number, so -2 is stored. The name is what
        // finds the input again on the next start, and it is saved without the "(missing)" that
        // the list shows.
        QVERIFY(ReadAll(Ini()).contains("Device=-2\nDeviceName=USB mic\n"));
        // It is plugged in: the list shows it and capture starts on it.
        FFake->Devices.push_back("USB mic");
        // Only announces that the list changed; the form has to compare the names itself. The new
        // input is third in the fake's list, hence device 2.
        form->DevicesChanged();
        QTRY_VERIFY(form->WaveInput.Active());
        QCOMPARE(FFake->LastOpenDevice, 2);
        // Still 4: the real entry has taken the place of the "(missing)" one and was not added
        // beside it.
        QCOMPARE(form->ComboBox1->count(), 4);
        QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("USB mic"));
        QVERIFY(form->Memo1->toPlainText().endsWith(QStringLiteral("\tSignal Start")));
        QVERIFY(form->TrayIcon()->toolTip().contains(QStringLiteral("Listening since ")));
        QVERIFY(!form->TrayIcon()->toolTip().contains(QStringLiteral("missing")));
    }

    void ALostInputIsLoggedWithoutABoxAndResumes() {
        WriteAll(Ini(), "[Input]\nDevice=0\nRecord=1\n");
        const auto form = NewForm();
        QVERIFY(form->WaveInput.Active());
        FFake->EndInput();
        QTRY_VERIFY(
            form->Memo1->toPlainText().contains(QStringLiteral("\tInput lost: Fake input 1")));
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(!form->WaveInput.Active());
        // Capture has ended but monitoring has not, so the button goes on offering to stop.
        // Whether capture runs and whether the user wants it are two separate states.
        QCOMPARE(form->RecordButton->text(), QStringLiteral("&Stop"));
        QVERIFY(form->TrayIcon()->toolTip().contains(QStringLiteral("Input lost since ")));
        QVERIFY(form->TrayIcon()->toolTip().endsWith(QStringLiteral(" Fake input 1")));
        // Nobody presses anything here: the form tries the input again by itself. The two opens
        // counted below are the first start and this one.
        QTRY_VERIFY(form->WaveInput.Active());
        QCOMPARE(FFake->CallCount(TFakeOp::Open), 2);
        // The order matters: the stop of the capture is logged before its cause, and the resumed
        // capture gets a start line of its own.
        QCOMPARE(Events(form->Memo1),
                 (QStringList{QStringLiteral("Signal Start"), QStringLiteral("Signal Stop"),
                              QStringLiteral("Input lost: Fake input 1"),
                              QStringLiteral("Signal Start")}));
    }

    void ChoosingAnotherInputWhileCapturingMovesCaptureToIt() {
        WriteAll(Ini(), "[Input]\nDevice=0\nRecord=1\n");
        const auto form = NewForm();
        QVERIFY(form->WaveInput.Active());
        form->ComboBox1->setCurrentIndex(2);
        // setCurrentIndex does not emit activated, which QComboBox keeps for a choice made by the
        // user, so the signal is sent by hand after it.
        emit form->ComboBox1->activated(2);
        QVERIFY(form->WaveInput.Active());
        QCOMPARE(FFake->LastOpenDevice, 1);
        // Exactly one close shows that the old input was let go when capture moved, not left open
        // beside the new one.
        QCOMPARE(FFake->CallCount(TFakeOp::Close), 1);
        QCOMPARE(Events(form->Memo1),
                 (QStringList{QStringLiteral("Signal Start"), QStringLiteral("Signal Stop"),
                              QStringLiteral("Signal Start")}));
        // Not capturing: choosing only selects.
        form->RecordButton->click();
        form->ComboBox1->setCurrentIndex(0);
        emit form->ComboBox1->activated(0);
        QVERIFY(!form->WaveInput.Active());
        // Still the two opens from before, the start and the move. Choosing an entry while stopped
        // must not touch the backend.
        QCOMPARE(FFake->CallCount(TFakeOp::Open), 2);
    }

    // A save that cannot be made changes nothing and says so, naming the file.
    void ASaveThatCannotBeMadeIsSaidAndChangesNothing_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("a file marked read-only") << true;
        QTest::newRow("a folder that cannot exist") << false;
    }
    void ASaveThatCannotBeMadeIsSaidAndChangesNothing() {
        QFETCH(bool, readOnly);
        QString path = Ini();
        if (readOnly) {
            WriteAll(path, "[Input]\nThreshold=40\n");
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        } else {
            // An ordinary file stands where the path needs a folder, so the folder can be neither
            // found nor made, whoever runs the test.
            const QString blocked = FDir.filePath(QStringLiteral("file-not-folder"));
            WriteAll(blocked, "x");
            path = blocked + QStringLiteral("/orlavec.ini");
        }
        {
            TForm1 form(Options(path));
            // Gives the save something that differs from the 40 in the file; without it an
            // overwritten file could look unchanged.
            form.TrackBar1->setValue(90);
            TBoxWatcher watcher;
            watcher.Arm();
            form.SaveConfig();
            QCOMPARE(watcher.Caption, QStringLiteral("Orlavec"));
            QCOMPARE(watcher.Text, QStringLiteral("Ne peut écrire dans ") + path);
        }
        if (readOnly) {
            QCOMPARE(ReadAll(path), QByteArray("[Input]\nThreshold=40\n"));
            // The later tests use the same path, so the file gets its write permission back and is
            // removed rather than left behind read-only.
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            QVERIFY(QFile::remove(path));
        } else {
            QVERIFY(!QFile::exists(path));
        }
    }

    // Settings that cannot be saved where they were installed are read from there, and saved
    // in the file chosen for saving, which starts from them.
    void TheInstalledSettingsAreLoadedAndSavedInTheUsersFile() {
        WriteAll(Ini(), "; installed\n[Input]\nThreshold=77\n");
        const QString perUser = FDir.filePath(QStringLiteral("config/orlavec/orlavec.ini"));
        {
            TForm1 form(Options(perUser, Ini()));
            QCOMPARE(form.TrackBar1->value(), 77);
            form.TrackBar1->setValue(90);
            form.SaveConfig();
        }
        QCOMPARE(ReadAll(Ini()), QByteArray("; installed\n[Input]\nThreshold=77\n"));
        // The new file begins as a copy of the installed one: the comment line is carried over and
        // Threshold is changed in its place. Only the beginning is compared, because the keys
        // which the installed file lacks follow after it.
        QVERIFY(ReadAll(perUser).startsWith("; installed\n[Input]\nThreshold=90\n"));
        // Both files exist now, and the user's goes before the installed one: 90, not 77.
        TForm1 again(Options(perUser, Ini()));
        QCOMPARE(again.TrackBar1->value(), 90);
    }

    void TheSaveCommandIsFirstInTheWindowMenuAndOnCtrlS() {
        const auto form = NewForm();
        const QList<QAction*> items = form->WindowMenu()->actions();
        QVERIFY(items.size() >= 2);
        QCOMPARE(items[0]->text(), QStringLiteral("&Save config"));
        QVERIFY(!items[0]->icon().isNull());
        QVERIFY(items[1]->isSeparator());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // A window's shortcuts work only while it is active, so it has to be shown and activated
        // before the key is sent.
        form->activateWindow();
        QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(QFile::exists(Ini()));
        // Removes the file that the shortcut wrote; otherwise the menu command below would pass
        // without saving anything.
        QFile::remove(Ini());
        items[0]->trigger();
        QVERIFY(QFile::exists(Ini()));
    }

    void ClosingNeverSaves() {
        const auto form = NewForm();
        // Makes a change that is worth saving, so that a save on closing would have a reason to
        // happen.
        form->TrackBar1->setValue(77);
        form->close();
        QVERIFY(!QFile::exists(Ini()));
    }

    void ResizeLaysOutTheControls() {
        const auto form = NewForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // At this size the parts can be checked by hand. The buttons are 69 wide and touch: 1, 1 +
        // 69 = 70, 70 + 69 = 139. The list and the log keep 5 from both sides, 221 - 10 = 211, and
        // the log ends 5 above the bottom, 170 + 56 = 231 - 5.
        form->resize(221, 231);
        QTRY_COMPARE(form->RecordButton->geometry(), QRect(1, 1, 69, 25));
        QCOMPARE(form->MixerInputButton->geometry(), QRect(70, 1, 69, 25));
        QCOMPARE(form->AboutButton->geometry(), QRect(139, 1, 69, 25));
        QCOMPARE(form->TrackBar1->geometry(), QRect(1, 81, 219, 20));
        QCOMPARE(form->Memo1->geometry(), QRect(5, 170, 211, 56));
        QCOMPARE(form->ListView1->geometry(), QRect(5, 105, 211, 61));
    }

    void WithoutATrayTheWindowShowsAtStart() {
        const auto form = NewForm();
        QVERIFY(!form->TrayAvailable()); // the offscreen platform has none
        // Nothing in this test calls show. Without a tray icon a hidden window could not be
        // reached, so the form has to show itself.
        QTRY_VERIFY(form->isVisible());
    }

    void TheStartupItemFollowsTheEntry() {
        const auto form = NewForm();
        // Built from the same executable path that the form was given, so the test and the menu
        // item look at the same entry file. The check on its folder comes before anything is
        // written.
        const TStartupEntry entry = CurrentStartupEntry(Exe().toStdString());
        QVERIFY(QString::fromStdString(entry.FilePath()).startsWith(FDir.path()));
        // Called by hand because the menu is not really opened. It brings the item's mark in line
        // with the entry on disk, so it is needed again after the entry has changed.
        form->PopupMenu1Popup();
        QVERIFY(!form->Startup->isChecked());
        form->Startup->trigger(); // an unmarked item adds the entry
        bool present = false;
        QVERIFY(IsStartupEntry(entry, present) == TStartupResult::Ok && present);
        form->PopupMenu1Popup();
        QVERIFY(form->Startup->isChecked());
        form->Startup->trigger(); // a marked one removes it
        QVERIFY(IsStartupEntry(entry, present) == TStartupResult::Ok && !present);
        QCOMPARE(form->PopupMenu1->actions().at(0)->text(), QStringLiteral("Show"));
        QCOMPARE(form->PopupMenu1->actions().at(2), form->Notify1);
        QVERIFY(form->PopupMenu1->actions().at(3)->isSeparator());
        QCOMPARE(form->PopupMenu1->actions().at(4)->text(), QStringLiteral("Close"));
    }

    // The meter and the threshold say their numbers, in dBFS too.
    void TooltipsSayTheLevels_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("meter");
        QTest::addColumn<QString>("threshold");
        // A level is shown as 20 x log10(level / 255) dBFS: 87 gives 20 x log10(0.341) = -9.3, and
        // 255 gives 0.0 without a sign. Level 0 has no logarithm, so it is called silence instead.
        QTest::newRow("0") << 0 << "Level 0 (silence)"
                           << "Threshold 0 (silence)";
        QTest::newRow("1") << 1 << "Level 1 (" + kMinus + "48.1 dBFS)"
                           << "Threshold 1 (" + kMinus + "48.1 dBFS)";
        QTest::newRow("87") << 87 << "Level 87 (" + kMinus + "9.3 dBFS)"
                            << "Threshold 87 (" + kMinus + "9.3 dBFS)";
        QTest::newRow("255") << 255 << "Level 255 (0.0 dBFS)"
                             << "Threshold 255 (0.0 dBFS)";
    }
    void TooltipsSayTheLevels() {
        QFETCH(int, level);
        const auto form = NewForm();
        form->SetMeterValue(level);
        form->TrackBar1->setValue(level);
        QTEST(form->VuMeter1->toolTip(), "meter");
        QTEST(form->TrackBar1->toolTip(), "threshold");
    }

    // While its tooltip shows, the meter's follows each level; the slider's shows while the
    // handle is dragged.
    void TooltipsFollowLive() {
        const auto form = NewForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->SetMeterValue(10);
        const QPoint inside = form->VuMeter1->rect().center();
        // The event that Qt would send once the pointer had rested on the meter. Sending it
        // directly spares the test the pointer and the delay.
        QHelpEvent help(QEvent::ToolTip, inside, form->VuMeter1->mapToGlobal(inside));
        QApplication::sendEvent(form->VuMeter1, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), "Level 10 (" + kMinus + "28.1 dBFS)");
        form->SetMeterValue(87);
        // Compared at once, without waiting: setting the level has to renew a visible tooltip in
        // the same call.
        QCOMPARE(QToolTip::text(), "Level 87 (" + kMinus + "9.3 dBFS)");
        // Once the pointer has left, the level no longer brings the tooltip back.
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(form->VuMeter1, &leave);
        // The text still follows the level, 20 x log10(30 / 255) = -18.6, but it only waits for
        // the next hover; nothing pops up.
        form->SetMeterValue(30);
        QVERIFY(!QToolTip::isVisible());
        QCOMPARE(form->VuMeter1->toolTip(), "Level 30 (" + kMinus + "18.6 dBFS)");

        // A value set while the handle is not held must not show the tooltip. setSliderDown below
        // then stands in for the mouse button of a drag.
        form->TrackBar1->setValue(25);
        QVERIFY(!QToolTip::isVisible());
        form->TrackBar1->setSliderDown(true);
        form->TrackBar1->setValue(40);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), "Threshold 40 (" + kMinus + "16.1 dBFS)");
        form->TrackBar1->setValue(64);
        QCOMPARE(QToolTip::text(), "Threshold 64 (" + kMinus + "12.0 dBFS)");
        form->TrackBar1->setSliderDown(false);
        // The tooltip belongs to the application, not to the form, so it is put away here for the
        // tests that follow.
        QToolTip::hideText();
    }

    // The tray's tip says the state, since when, and the input.
    void TheTrayTipSaysTheStateAndTheInput() {
        WriteAll(Ini(), "[Input]\nDevice=1\nDelaiHigh=00h00m00s000ms\n");
        const auto form = NewForm();
        // No "since" yet, as monitoring has not been started or stopped. After the stop at the end
        // of the test the tip does carry a time.
        QCOMPARE(form->TrayToolTip(), "Orlavec" + kDash + "Stopped");
        const QString input = form->ComboBox1->currentText();
        QCOMPARE(input, QStringLiteral("Fake input 2"));
        const QString time = QStringLiteral("([0-9]{2}:[0-9]{2}:[0-9]{2})");
        form->RecordButtonClick();
        QRegularExpression listening("^Orlavec" + kDash + "Listening since " + time + kDash +
                                     input + "$");
        QVERIFY2(listening.match(form->TrayToolTip()).hasMatch(), qPrintable(form->TrayToolTip()));
        QCOMPARE(form->TrayIcon()->toolTip(), form->TrayToolTip());
        QVERIFY(FFake->Deliver(255));
        QTRY_VERIFY(form->Memo1->toPlainText().contains(QStringLiteral("\tSignal High")));
        const QRegularExpression high("^Orlavec" + kDash + "Signal High since " + time + kDash +
                                      input + "$");
        QVERIFY2(high.match(form->TrayIcon()->toolTip()).hasMatch(),
                 qPrintable(form->TrayIcon()->toolTip()));
        // Changing the list while listening does not change what is listened to.
        form->ComboBox1->setCurrentIndex(1);
        QVERIFY(form->TrayToolTip().endsWith(kDash + input));
        form->RecordButtonClick();
        const QRegularExpression stopped("^Orlavec" + kDash + "Stopped since " + time + "$");
        QVERIFY2(stopped.match(form->TrayIcon()->toolTip()).hasMatch(),
                 qPrintable(form->TrayIcon()->toolTip()));
    }

    // A program that cannot start gets its line right after the event's, and the event
    // still counts as fired.
    void AProgramThatCannotStartIsLogged_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<QString>("reason");
        // Three obstacles met at different points: the path leads nowhere, the file is there but
        // has no execute bit, and the file could run but its parameters cannot be split into
        // words.
        QTest::newRow("missing program") << "missing/alarm"
                                         << ""
                                         << "no such file";
        QTest::newRow("no right to run") << "plain.sh"
                                         << ""
                                         << "not executable";
        QTest::newRow("unmatched quote") << "tool.sh"
                                         << "'open"
                                         << "unmatched quote in the parameters";
    }
    void AProgramThatCannotStartIsLogged() {
        QFETCH(QString, program);
        QFETCH(QString, parameters);
        QFETCH(QString, reason);
        WriteAll(FDir.filePath(QStringLiteral("plain.sh")), "#!/bin/sh\n");
        WriteAll(FDir.filePath(QStringLiteral("tool.sh")), "#!/bin/sh\n");
        // The file needs its execute bit so that the open quote is the only thing wrong with it;
        // without the bit this row would report "not executable".
        QVERIFY(QFile::setPermissions(FDir.filePath(QStringLiteral("tool.sh")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner));
        const QString path = FDir.filePath(program);
        WriteAll(Ini(), "[Input]\nRecord=1\nDelaiHigh=00h00m00s000ms\nShellHigh=" + path.toUtf8() +
                            "\nParamHigh=" + parameters.toUtf8() + "\n");
        const auto form = NewForm();
        QVERIFY(FFake->Deliver(255));
        QTRY_VERIFY(form->Memo1->toPlainText().contains(QStringLiteral("\tSignal High")));
        // The whole log is compared, which proves both the order and that the failure is logged
        // once.
        QCOMPARE(LogTexts(form->Memo1),
                 (QStringList{"Signal Start", "Signal High",
                              QStringLiteral("Not started: %1: %2").arg(path, reason)}));
        QCOMPARE(form->ListView1->RowImage(kRowHigh), kImageHighFired);
        QCOMPARE(form->StateIconIndex(), 1);
    }

    // The settings file's delays take the short forms too; a value that converts in no form
    // is said once, on standard error and in the log, and the key's default is used.
    void DelaysOfTheSettingsFile_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("ms");
        QTest::addColumn<bool>("reported");
        QTest::newRow("5s") << QByteArray("5s") << "00h00m05s000ms" << 5000.0 << false;
        QTest::newRow("250ms") << QByteArray("250ms") << "00h00m00s250ms" << 250.0 << false;
        QTest::newRow("1m30s") << QByteArray("1m30s") << "00h01m30s000ms" << 90000.0 << false;
        // The default happens to equal the first row's delay, 5000 ms, so the value alone does not
        // tell the two apart. Only the report shows that "5x" was refused and not read as 5
        // seconds.
        QTest::newRow("5x") << QByteArray("5x") << "00h00m05s000ms" << 5000.0 << true;
    }
    void DelaysOfTheSettingsFile() {
        QFETCH(QByteArray, value);
        QFETCH(QString, shown);
        QFETCH(double, ms);
        QFETCH(bool, reported);
        WriteAll(Ini(), "[Input]\nDelaiDown=" + value + "\n");
        TStderrCapture err(FDir.filePath(QStringLiteral("stderr.txt")));
        const auto form = NewForm();
        QCOMPARE(form->ListView1->RowDelai(kRowDown), shown);
        QCOMPARE(form->Detector().DelaiDown(), ms);
        const QString report =
            QStringLiteral("%1: DelaiDown=%2 is not a delay").arg(Ini(), QString::fromUtf8(value));
        const QStringList log = LogTexts(form->Memo1);
        // Ends the capture before the checks, so that their own output goes to the real standard
        // error.
        const QList<QByteArray> said = OwnLines(err.Text());
        if (reported) {
            QCOMPARE(log.size(), 1);
            QVERIFY2(log[0].startsWith(report), qPrintable(log[0]));
            QVERIFY(log[0].endsWith(QStringLiteral("using 00h00m05s000ms")));
            QCOMPARE(said.size(), 1);
            // Both reports are built from one text: the line on standard error is the log's line
            // behind the program's prefix.
            QCOMPARE(said[0], "orlavec: " + log[0].toUtf8());
        } else {
            QVERIFY(log.isEmpty());
            QVERIFY(said.isEmpty());
        }
        // Saving writes the 14-character form.
        form->SaveConfig();
        QVERIFY(ReadAll(Ini()).contains("DelaiDown=" + shown.toUtf8() + "\n"));
    }

    // "Notify on events": off by default, saved with the settings, and when on each High and
    // Down goes to the tray icon as a desktop notification.
    void NotificationsOfEvents() {
        {
            const auto form = NewForm();
            QVERIFY(form->Notify1->isCheckable());
            QCOMPARE(form->Notify1->text(), QStringLiteral("Notify on events"));
            QVERIFY(!form->Notify1->isChecked());
            form->Notify1->trigger();
            form->SaveConfig();
            QVERIFY(ReadAll(Ini()).contains("[orlavec]\r\n"));
            QVERIFY(ReadAll(Ini()).contains("Notify=1\r\n"));
        }
        // Edits the file that the first form saved rather than writing a new one, so that Notify=1
        // reaches the second form just as the save wrote it. The delays go to zero so that each
        // buffer fires its event at once.
        QByteArray settings = ReadAll(Ini());
        settings.replace("DelaiHigh=00h00m00s100ms", "DelaiHigh=00h00m00s000ms");
        settings.replace("DelaiDown=00h00m05s000ms", "DelaiDown=00h00m00s000ms");
        settings.replace("Record=0", "Record=1");
        WriteAll(Ini(), settings);
        const auto form = NewForm();
        QVERIFY(form->Notify1->isChecked());
        // Connected before the first buffer is delivered, since a spy does not see signals emitted
        // earlier.
        QSignalSpy shown(form.get(), &TForm1::NotificationShown);
        QVERIFY(FFake->Deliver(255));
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(shown.at(0).at(0).toString(), QStringLiteral("Signal High"));
        // The figures follow from the levels: 20 x log10(253 / 255) rounds to -0.1, and the
        // default threshold of 25 gives 20 x log10(25 / 255) = -20.2.
        QCOMPARE(shown.at(0).at(1).toString(), form->ComboBox1->currentText() + "\nLevel 253 (" +
                                                   kMinus + "0.1 dBFS), threshold " + kMinus +
                                                   "20.2 dBFS");
        // 128 is the middle of unsigned 8-bit samples, that is silence, so the level falls below
        // the threshold and Down fires.
        QVERIFY(FFake->Deliver(128));
        QTRY_COMPARE(shown.count(), 2);
        QCOMPARE(shown.at(1).at(0).toString(), QStringLiteral("Signal Down"));
        // Off again: events come, notifications do not.
        form->Notify1->trigger();
        QVERIFY(FFake->Deliver(255));
        // Waits for the second High in the log, proof that the event was handled; only then does
        // an unchanged count of notifications mean anything.
        QTRY_VERIFY(LogTexts(form->Memo1).count(QStringLiteral("Signal High")) == 2);
        QCOMPARE(shown.count(), 2);
    }

    // The trial run of the property dialog reaches the window's values: the meter now, the
    // threshold, the input, and the row's event.
    void TheTrialRunGetsTheWindowsValues() {
        const QString out = FDir.filePath(QStringLiteral("env.txt"));
        const QString script = FDir.filePath(QStringLiteral("trial.sh"));
        // The script writes to a .part file and then renames it, so the wait below cannot find the
        // result half written. The sort gives the variables a fixed order, and the variables of
        // the test environment itself are left out.
        WriteAll(script, "#!/bin/sh\nenv | grep '^ORLAVEC_' | grep -v '^ORLAVEC_TEST_' | sort > '" +
                             out.toUtf8() + ".part'\nmv '" + out.toUtf8() + ".part' '" +
                             out.toUtf8() + "'\n");
        QVERIFY(QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));
        const auto form = NewForm();
        form->ListView1->SetRowCells(kRowDown, QStringLiteral("00h00m05s000ms"), script, QString());
        form->TrackBar1->setValue(40);
        form->SetMeterValue(87);
        form->ListView1->setCurrentItem(form->ListView1->topLevelItem(kRowDown));
        // Queued before the dialog opens, because ListView1DblClick returns only once the dialog
        // is done. The clicks have to come from the event loop that runs meanwhile.
        QTimer::singleShot(0, form->Form2.get(), [&form] {
            QTRY_VERIFY(form->Form2->isVisible());
            QTest::mouseDClick(form->Form2->Image1, Qt::LeftButton);
            QTest::mouseClick(form->Form2->Button2, Qt::LeftButton);
        });
        form->ListView1->ListView1DblClick();
        // Longer than the usual five seconds, since a shell and several small programs have to
        // start before the file appears.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
        QCOMPARE(ReadAll(out),
                 "ORLAVEC_DEVICE=" + form->ComboBox1->currentText().toUtf8() +
                     "\nORLAVEC_EVENT=Down\nORLAVEC_LEVEL=87\nORLAVEC_THRESHOLD=40\n");
    }

    void WithoutAMixerABoxSaysWhatWasTried() {
        const QString empty = FDir.filePath(QStringLiteral("empty-bin"));
        QVERIFY(QDir().mkpath(empty));
        const QByteArray oldPath = qgetenv("PATH");
        // The search path holds one empty folder, so none of the mixers can be found even if the
        // machine has them installed.
        qputenv("PATH", empty.toUtf8());
        const auto form = NewForm();
        TBoxWatcher watcher;
        watcher.Arm();
        form->MixerInputButton->click();
        // Put back before the first check: a failing QCOMPARE leaves the test at once and would
        // pass the empty path on to the tests after it.
        qputenv("PATH", oldPath);
        QCOMPARE(watcher.Caption, QStringLiteral("Error"));
        for (const char* mixer : {"pavucontrol", "pavucontrol-qt", "gnome-control-center",
                                  "systemsettings", "xfce4-settings-manager"}) {
            QVERIFY2(watcher.Text.contains(QString::fromLatin1(mixer)), qPrintable(watcher.Text));
        }
    }

    void TheMixerIsOpenedOnItsInputTabAndNeverTwice() {
        const QString bin = FDir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        const QString log = FDir.filePath(QStringLiteral("mixer.log"));
        const QString script = bin + QStringLiteral("/pavucontrol");
        WriteAll(script, "#!/bin/sh\necho \"start $$ $*\" >> '" + log.toUtf8() +
                             "'\ntrap 'echo \"stop $$\" >> \"" + log.toUtf8() +
                             "\"; exit 0' TERM\nwhile :; do sleep 0.05; done\n");
        QVERIFY(QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ":" + oldPath);
        const auto form = NewForm();
        form->MixerInputButton->click();
        QTRY_VERIFY(ReadAll(log).startsWith("start "));
        QVERIFY(ReadAll(log).contains(" --tab=4\n"));
        form->MixerInputButton->click();
        // The first mixer went away before the second came.
        QTRY_COMPARE(ReadAll(log).count("start "), 2);
        QTRY_COMPARE(ReadAll(log).count("stop "), 1);
        qputenv("PATH", oldPath);
        // Ends whatever was started, so that no looping script outlives the test.
        for (const QByteArray& line : ReadAll(log).split('\n')) {
            if (line.startsWith("start ")) {
                ::kill(line.split(' ').at(1).toInt(), SIGTERM);
            }
        }
    }

    // A mixer that has ended leaves its process id free for any other process: the Mixer
    // button must not stop that one. The id is handed to an unrelated process on purpose,
    // through the kernel's last given id (root only).
    void TheMixerNeverStopsAProcessThatTookItsId() {
        QFile lastPid(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
        // Opened unbuffered so that each write reaches the kernel before the fork that relies on
        // it.
        if (::geteuid() != 0 || !lastPid.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            QSKIP("handing out a chosen process id needs root");
        }
        const QString bin = FDir.filePath(QStringLiteral("bin-ids"));
        QVERIFY(QDir().mkpath(bin));
        const QString log = FDir.filePath(QStringLiteral("mixer-ids.log"));
        // The folder is shared by the whole run, and the first line of this log has to come from
        // the first click below.
        QFile::remove(log);
        const QString script = bin + QStringLiteral("/pavucontrol");
        // The first mixer ends at once; the second one stays.
        WriteAll(script, "#!/bin/sh\necho \"start $$\" >> '" + log.toUtf8() + "'\n[ -e '" +
                             log.toUtf8() + ".stay' ] || exit 0\nexec sleep 30\n");
        QVERIFY(QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ":" + oldPath);
        const auto form = NewForm();
        form->MixerInputButton->click();
        QTRY_VERIFY(ReadAll(log).startsWith("start "));
        // The log holds "start 1234" and a line feed, so the second word needs trimming. A word
        // that is not a number would give 0, which the next check refuses.
        const pid_t ended = ReadAll(log).split(' ').at(1).trimmed().toInt();
        QVERIFY(ended > 1);

        // An unrelated process with the ended mixer's id, as soon as the id is free again.
        pid_t other = -1;
        // An ended child keeps its id until its parent has collected it. The wait lets the form's
        // event loop do that, and the loop tries again for up to 500 x 10 ms plus the time of the
        // forks.
        for (int attempt = 0; attempt < 500 && other != ended; ++attempt) {
            QTest::qWait(10);
            QVERIFY(lastPid.seek(0));
            // The kernel hands out the next free id after this one, so ended - 1 leads to `ended`.
            // If that id is still taken, or another process gets in first, the fork returns a
            // different one.
            QVERIFY(lastPid.write(QByteArray::number(ended - 1)) > 0);
            other = ::fork();
            QVERIFY(other >= 0);
            if (other == 0) {
                // SIGTERM blocked: one sent to it stays pending, where it can be seen.
                sigset_t term;
                // Done between fork and exec because a blocked signal mask survives exec: sleep
                // then starts with SIGTERM already blocked.
                sigemptyset(&term);
                sigaddset(&term, SIGTERM);
                sigprocmask(SIG_BLOCK, &term, nullptr);
                ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            // The wrong id: the child is killed and also collected, so that the attempts do not
            // pile up as dead processes.
            if (other != ended) {
                ::kill(other, SIGKILL);
                ::waitpid(other, nullptr, 0);
            }
        }
        QCOMPARE(other, ended);
        // Running "sleep", with SIGTERM blocked, before anything may be sent to it.
        QTRY_COMPARE(ReadAll(QStringLiteral("/proc/%1/comm").arg(other)).trimmed(),
                     QByteArray("sleep"));

        // From here on the script finds this file and stays, turned by exec into a sleep of 30
        // seconds with the same id.
        WriteAll(log + QStringLiteral(".stay"), "");
        form->MixerInputButton->click();
        // A signal is sent, if at all, before the click returns.
        const QByteArray status = ReadAll(QStringLiteral("/proc/%1/status").arg(other));
        // ShdPnd is the set of signals pending for the process as a whole, which is where kill
        // puts them; SigPnd would show only those sent to a single thread.
        const qsizetype at = status.indexOf("\nShdPnd:");
        QVERIFY(at >= 0);
        // The marker with its leading line feed is 8 characters long, so the number starts at at +
        // 8 and runs to the next line feed. The kernel writes it in hexadecimal.
        const qulonglong pending = status.mid(at + 8, status.indexOf('\n', at + 1) - at - 8)
                                       .trimmed()
                                       .toULongLong(nullptr, 16);
        // Signal n is bit n - 1 of the mask, so SIGTERM, 15, is bit 14, or 0x4000.
        QCOMPARE(pending & (1ULL << (SIGTERM - 1)), 0ULL);
        // 0 means that the child is still running, so no other signal has ended it either.
        QCOMPARE(::waitpid(other, nullptr, WNOHANG), 0);
        // The button did its work all the same: sparing the other process must not keep the second
        // mixer from starting.
        QTRY_COMPARE(ReadAll(log).count("start "), 2);
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
        qputenv("PATH", oldPath);
        ::kill(ReadAll(log).split('\n').at(1).split(' ').at(1).toInt(), SIGTERM);
    }

    // Last of all: once the application has been asked to exit, no later modal loop runs.
    void NoDeviceEndsTheProgram() {
        FFake = std::make_unique<TFakeBackend>(std::vector<std::string>{});
        // The box comes up while the form is being built, so the watcher is armed before NewForm.
        TBoxWatcher watcher;
        watcher.Arm();
        const auto form = NewForm();
        QCOMPARE(watcher.Caption, QStringLiteral("Error"));
        QCOMPARE(watcher.Text, QStringLiteral("No wave audio recording devices found."));
        // Only the mapper entry is left.
        QCOMPARE(form->ComboBox1->count(), 1);
        // The program ends with status 1 as soon as its event loop runs, after the box: the
        // loop it runs returns that status. (A loop left running would be ended by the timer
        // with 99.)
        QEventLoop loop;
        // The loop is also the timer's context object, so the callback is dropped with the loop
        // and cannot touch it afterwards.
        QTimer::singleShot(10000, &loop, [&] { loop.exit(99); });
        QCOMPARE(loop.exec(), 1);
    }
};

// Supplies main, with the QApplication that the widgets need. The .moc file is included below
// because a class with Q_OBJECT declared in a source file needs its generated code in the same
// unit.
QTEST_MAIN(TForm1Test)
#include "MainWindowTest.moc"
