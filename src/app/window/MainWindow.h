// TForm1: the main window, the host of the detector for the desktop.
#pragma once

#include "audio/WaveInput.h"
#include "core/InputWatch.h"
#include "core/SignalDetector.h"
#include "platform/MonotonicClock.h"
#include "platform/StandardStreams.h"
#include "platform/WatchedChild.h"

#include <QDateTime>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QMenu;
class QPlainTextEdit;
class QSlider;
class QToolButton;

namespace orlavec {

class TAPropos;
class TEventTable;
class TForm2;
class TMagneticForm;
class TTrayWatch;
class TVuMeter;

// The main window's last bounds in the normal state (outer bounds, as the window manager
// frames the window) and its last state: 0 normal, 1 minimised, 2 maximised.
extern int NormalLeft;
extern int NormalTop;
extern int NormalWidth;
extern int NormalHeight;
extern int LastWindowState;

struct TForm1Options {
    QString ExecutablePath;
    QString ConfigPath;
    // Read in the settings file's place until a first save makes it (see TConfigFile).
    QString ConfigOrigin;
    // Where the sound comes from; it must outlive the window.
    TCaptureBackend* Backend = nullptr;
    // How the wave input's failures show.
    TWaveErrorReport ShowWaveError = ShowWaveErrorBox;
};

// The program's one window: device list, meter, threshold, event table, log and buttons,
// with the detector behind them, the tray icon and the settings file.
class TForm1 final : public QWidget, public TDetectorHost, public TInputWatchHost {
    Q_OBJECT

public:
    explicit TForm1(TForm1Options options);
    ~TForm1() override;

    // Shows the window from the tray: the state from the settings takes effect the first time.
    void Show1Click();
    void Close1Click();
    void StartupClick();
    void PopupMenu1Popup();
    void SaveConfig();
    void LoadConfig();
    void MixerInputButtonClick();
    void AboutButtonClick();
    void RecordButtonClick();
    void ShowError(const QString& text);
    int CheckRecordingDevices();

    // Whether a tray takes the program; without one the window is shown at start and
    // minimises as usual.
    bool TrayAvailable() const { return FTrayAvailable; }
    const QString& ConfigPath() const { return FOptions.ConfigPath; }
    TSignalDetector& Detector() { return FDetector; }
    TInputWatch& InputWatch() { return FInputWatch; }
    // The input list follows the back end's: the chosen input stays chosen by its name, and
    // one that went away stays in the list, marked missing.
    void DevicesChanged();
    // The user chose an input in the list.
    void ComboBox1Change();
    QSystemTrayIcon* TrayIcon() const { return FTrayIcon; }
    QMenu* WindowMenu() const { return FWindowMenu; }
    int StateIconIndex() const { return FStateIcon; }
    // The tray icon's tip as it stands: the state since when, and the input.
    QString TrayToolTip() const;

    // TDetectorHost.
    bool InputActive() const override;
    void SetInputActive(bool active) override;
    void SetInputDeviceID(int deviceId) override;
    TWaveFormatBlock InputWaveFormat() const override;
    int SelectedDeviceIndex() const override;
    int MeterValue() const override;
    void SetMeterValue(int value) override;
    int MeterMaxValue() const override;
    int ThresholdPosition() const override;
    int ThresholdMax() const override;
    bool RecordButtonDown() const override;
    void SetRecordButtonDown(bool down) override;
    void SetRecordButtonCaption(const std::string& caption) override;
    std::string RowProgram(int row) const override;
    std::string RowParameters(int row) const override;
    int RowImage(int row) const override;
    void SetRowImage(int row, int image) override;
    TCountdownBar* RowBar(int row) override;
    void SetStateIcon(int index) override;
    std::string DateTimeText() override;
    void AppendLog(const std::string& line) override;
    void AppendLogEntry(const TLogEntry& entry) override;
    TLaunchOutcome Launch(const TLaunchRequest& request) override;

    // TInputWatchHost.
    std::string InputText() const override;
    bool InputPresent() override;
    void ShowInputProblem(TInputProblem problem) override;
    void SetResuming(bool resuming) override;

    QFrame* Panel1;                // the sunken strip that holds the three buttons
    QToolButton* RecordButton;     // "&Start" / "&Stop": stays down while capturing
    QToolButton* MixerInputButton; // "Mixer": the desktop's mixer, on its inputs
    QToolButton* AboutButton;      // "About": the about box
    QComboBox* ComboBox1;          // the input devices, "[Wave mapper]" first
    TVuMeter* VuMeter1;            // the level of the last captured buffer
    QSlider* TrackBar1;            // the threshold, 0 to 255
    TEventTable* ListView1;        // the two events, with their countdown bars
    QPlainTextEdit* Memo1;         // the log of Start, Stop, High and Down
    TWaveInput WaveInput;          // the capture from the chosen input
    QTimer CounterTimer;           // the detector's tick, every 100 ms
    QMenu* PopupMenu1;             // the tray icon's menu
    QAction* Show1;                // "Show": the window
    QAction* Startup;              // "Run at desktop start-up": the start-up entry
    QAction* Notify1;              // "Notify on events": desktop notifications of the events
    QAction* Close1;               // "Close": ends the program
    TAPropos* APropos1;            // fills and shows the about box
    TMagneticForm* MagneticForm1;  // snaps the window to the work area's edges
    std::unique_ptr<TForm2> Form2; // the property dialog of the event rows

signals:
    // A desktop notification of an event has been handed to the tray icon.
    void NotificationShown(const QString& title, const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    void FormResize();
    void HandleWindowPosChanged();
    void AddSaveConfigMenuItem();
    void HandleTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void ApplyNormalBounds();
    void TrayAvailabilityChanged(bool available);
    void ShowAppError(const QString& text, const QString& reason = {});
    void UpdateTrayTip();
    void TrackBar1Change();
    void LoadDelay(int row, const std::string& key, const std::string& value,
                   const std::string& defaultText);
    void FillInputList(const std::string& chosenName, int chosenIndex);
    void RelistInputs();
    bool ChosenMissing() const;

    TForm1Options FOptions;
    TMonotonicClock FClock;
    TSignalDetector FDetector;
    TInputWatch FInputWatch;
    std::vector<TInputEntry> FInputs; // the back end's inputs, as last listed
    QString FMissingText;             // what the chosen input was called before it went away
    bool FResuming = false;
    TInputProblem FInputProblem = TInputProblem::None; // shown in the tray tip
    QSystemTrayIcon* FTrayIcon = nullptr;
    TTrayWatch* FTrayWatch = nullptr;
    QMenu* FWindowMenu = nullptr;
    bool FTrayAvailable = false;
    bool FShownOnce = false;
    bool FBoundsSettled = false; // the window manager's frame is known and applied
    bool FDestroyed = false;
    int FStateIcon = 0;
    QDateTime FStateSince; // when the state the tray tip shows began
    QDate FTipDate;        // the day the tray tip was written
    bool FTipCapturing = false;
    QString FCaptureInput;       // the input being listened to, as the list names it
    bool FMeterTipShown = false; // the meter's tooltip is up and follows the level
    TLogOutput FLogOutput;
    TWatchedChild FMixer;
};

} // namespace orlavec
