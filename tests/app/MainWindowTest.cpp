// Tests of TForm1, the main window.
#include "app/window/MainWindow.h"
#include "FakeBackend.h"
#include "app/window/EventTable.h"
#include "audio/BackendFactory.h"
#include "controls/VuMeter.h"
#include "platform/StartupEntry.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <csignal>
#include <functional>
#include <sys/stat.h>

using namespace orlavec;

namespace {

// Answers the next modal box with OK once it shows, and keeps what it said.
struct TBoxWatcher {
    QString Caption;
    QString Text;
    void Arm() {
        QTimer::singleShot(0, [this] { Poll(); });
    }
    void Poll() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Caption = box->windowTitle();
            Text = box->text();
            box->accept();
            return;
        }
        QTimer::singleShot(10, [this] { Poll(); });
    }
};

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TForm1Test : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;
    std::unique_ptr<TFakeBackend> FFake;

    QString Ini() const { return FDir.filePath(QStringLiteral("orlavec.ini")); }
    QString Exe() const { return FDir.filePath(QStringLiteral("orlavec")); }
    TForm1Options Options(const QString& ini) const {
        return {.ExecutablePath = Exe(), .ConfigPath = ini, .Backend = FFake.get()};
    }

    std::unique_ptr<TForm1> NewForm() { return std::make_unique<TForm1>(Options(Ini())); }

private slots:
    void init() {
        QVERIFY(FDir.isValid());
        QFile::remove(Ini());
        FFake = std::make_unique<TFakeBackend>();
        qputenv("XDG_CONFIG_HOME", FDir.filePath(QStringLiteral("config")).toUtf8());
    }

    void FirstStartWithoutSettings() {
        const auto form = NewForm();
        QCOMPARE(form->TrackBar1->value(), 25);
        QCOMPARE(form->ComboBox1->currentIndex(), 0);
        QCOMPARE(form->ComboBox1->itemText(0), QStringLiteral("[Wave mapper]"));
        QCOMPARE(form->ComboBox1->count(), 3);
        QCOMPARE(form->ListView1->RowDelai(kRowHigh), QStringLiteral("00h00m00s100ms"));
        QCOMPARE(form->ListView1->RowDelai(kRowDown), QStringLiteral("00h00m05s000ms"));
        QCOMPARE(form->Detector().DelaiHigh(), 100.0);
        QCOMPARE(form->Detector().DelaiDown(), 5000.0);
        QVERIFY(!form->RecordButton->isChecked());
        QCOMPARE(form->RecordButton->text(), QStringLiteral("&Start"));
        QCOMPARE(form->windowTitle(), QStringLiteral("Orlavec"));
        QCOMPARE(form->StateIconIndex(), 0);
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
        const QByteArray expected =
            "[orlavec]\r\nTop=174\r\nLeft=421\r\nWidth=261\r\nHeight=260\r\n"
            "WindowState=0\r\n\r\n[Input]\r\nDevice=0\r\nThreshold=180\r\n"
            "Record=1\r\nDelaiHigh=00h00m00s100ms\r\n"
            "ShellHigh=/usr/local/bin/alarm\r\nParamHigh=--loud\r\n"
            "DelaiDown=00h00m05s000ms\r\nShellDown=\r\nParamDown=\r\n";
        QCOMPARE(ReadAll(Ini()), expected);
    }

    void SettingsComeBackAndRecordStartsCapture() {
        WriteAll(Ini(),
                 "[orlavec]\nTop=50\nLeft=60\nWidth=300\nHeight=280\n[Input]\nDevice=1\n"
                 "Threshold=0x20\nRecord=1\nDelaiHigh=00h00m02s000ms\nShellHigh=\"/bin/x y\"\n"
                 "ParamHigh=-a\nDelaiDown=\" 1h00m00s000ms\"\n");
        const auto form = NewForm();
        QCOMPARE(form->TrackBar1->value(), 32);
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
        WriteAll(Ini(), "[Input]\nRecord=1\nDelaiHigh=00h00m00s000ms\n");
        const auto form = NewForm();
        QVERIFY(FFake->Deliver(255));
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
        QByteArray garbage(kHead, sizeof kHead - 1);
        garbage += "99999999999999999999\nDevice=abc\nRecord=yes\n";
        garbage += "DelaiHigh=" + QByteArray(10000, 'x') + "\n";
        garbage += "[Input]\nThreshold=7\nRecord=1\n"; // a second section of the name is not read
        garbage += QByteArray(300, '\xee') + "\n[orlavec]\nWidth=-5\nTop=\n";
        WriteAll(Ini(), garbage);
        const auto form = NewForm();
        QCOMPARE(form->TrackBar1->value(), 25);
        QCOMPARE(form->ComboBox1->currentIndex(), 0);
        QVERIFY(!form->RecordButton->isChecked());
        QCOMPARE(form->ListView1->RowDelai(kRowHigh).size(), 1023);
        QCOMPARE(form->Detector().DelaiHigh(), 0.0);
        QVERIFY(form->width() >= 1);
    }

    void ADeviceThatNamesNoEntryLeavesTheListUnselected_data() {
        QTest::addColumn<QByteArray>("device");
        QTest::newRow("past the list") << QByteArray("7");
        QTest::newRow("the largest number") << QByteArray("2147483647");
    }
    void ADeviceThatNamesNoEntryLeavesTheListUnselected() {
        QFETCH(QByteArray, device);
        WriteAll(Ini(), "[Input]\nDevice=" + device + "\n");
        const auto form = NewForm();
        QCOMPARE(form->ComboBox1->currentIndex(), -1);
        form->SaveConfig();
        QVERIFY(ReadAll(Ini()).contains("Device=-2\n"));
        TBoxWatcher watcher;
        watcher.Arm();
        form->RecordButtonClick();
        QCOMPARE(watcher.Text, QStringLiteral("Could not open the input device for recording."));
        QVERIFY(!form->WaveInput.Active());
    }

    void AReadOnlyFileIsNeverTouchedAndAFailedWriteIsShown() {
        WriteAll(Ini(), "[Input]\nThreshold=40\n");
        QVERIFY(QFile::setPermissions(Ini(), QFileDevice::ReadOwner));
        {
            const auto form = NewForm();
            form->TrackBar1->setValue(90);
            form->SaveConfig();
        }
        QCOMPARE(ReadAll(Ini()), QByteArray("[Input]\nThreshold=40\n"));
        QVERIFY(QFile::setPermissions(Ini(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        // A settings path whose folder cannot exist: the write fails and says where.
        const QString blocked = FDir.filePath(QStringLiteral("file-not-folder"));
        WriteAll(blocked, "x");
        const QString path = blocked + QStringLiteral("/orlavec.ini");
        TForm1 form(Options(path));
        TBoxWatcher watcher;
        watcher.Arm();
        form.SaveConfig();
        QCOMPARE(watcher.Caption, QStringLiteral("Orlavec"));
        QCOMPARE(watcher.Text, QStringLiteral("Ne peut écrire dans ") + path);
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
        form->activateWindow();
        QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(QFile::exists(Ini()));
        QFile::remove(Ini());
        items[0]->trigger();
        QVERIFY(QFile::exists(Ini()));
    }

    void ClosingNeverSaves() {
        const auto form = NewForm();
        form->TrackBar1->setValue(77);
        form->close();
        QVERIFY(!QFile::exists(Ini()));
    }

    void ResizeLaysOutTheControls() {
        const auto form = NewForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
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
        QTRY_VERIFY(form->isVisible());
    }

    void NoDeviceEndsTheProgram() {
        FFake = std::make_unique<TFakeBackend>(std::vector<std::string>{});
        TBoxWatcher watcher;
        watcher.Arm();
        bool ended = false;
        QMetaObject::Connection c =
            connect(qApp, &QCoreApplication::aboutToQuit, [&] { ended = true; });
        const auto form = NewForm();
        QCOMPARE(watcher.Caption, QStringLiteral("Error"));
        QCOMPARE(watcher.Text, QStringLiteral("No wave audio recording devices found."));
        QCOMPARE(form->ComboBox1->count(), 1);
        // The exit request waits for the event loop; a private loop shows it arrives.
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, [&] { loop.exit(99); });
        QCOMPARE(loop.exec(), 1);
        disconnect(c);
        Q_UNUSED(ended);
    }

    void TheStartupItemFollowsTheEntry() {
        const auto form = NewForm();
        const TStartupEntry entry = CurrentStartupEntry(Exe().toStdString());
        QVERIFY(QString::fromStdString(entry.FilePath()).startsWith(FDir.path()));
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
        QVERIFY(form->PopupMenu1->actions().at(2)->isSeparator());
        QCOMPARE(form->PopupMenu1->actions().at(3)->text(), QStringLiteral("Close"));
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
        for (const QByteArray& line : ReadAll(log).split('\n')) {
            if (line.startsWith("start ")) {
                ::kill(line.split(' ').at(1).toInt(), SIGTERM);
            }
        }
    }
};

QTEST_MAIN(TForm1Test)
#include "MainWindowTest.moc"
