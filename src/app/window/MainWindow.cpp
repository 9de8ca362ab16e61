// TForm1: the main window, the host of the detector for the desktop.
#include "app/window/MainWindow.h"

#include "app/ExitCodes.h"
#include "app/window/EventTable.h"
#include "app/window/TrayWatch.h"
#include "audio/CaptureFormat.h"
#include "controls/DesignFont.h"
#include "controls/MagneticForm.h"
#include "controls/VuMeter.h"
#include "core/ConfigFile.h"
#include "core/LevelText.h"
#include "core/MagneticSnap.h"
#include "core/MainLayout.h"
#include "core/StateTip.h"
#include "core/TimeSpan.h"
#include "dialogs/AboutBox.h"
#include "dialogs/PropertyDialog.h"
#include "platform/DateTimeText.h"
#include "platform/Launcher.h"
#include "platform/StartupEntry.h"
#include "resources/Pictures.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFileInfo>
#include <QFrame>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QStandardPaths>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <functional>

namespace orlavec {

// The window's outer bounds in its normal state, frame included. LoadConfig fills them from the
// settings, HandleWindowPosChanged follows the user's moves, and SaveConfig writes them out.
int NormalLeft = 0;
int NormalTop = 0;
int NormalWidth = 0;
int NormalHeight = 0;
// 0 is normal, 1 minimised and 2 maximised. The first Show1Click reads it to choose how the window
// appears.
int LastWindowState = 0;

namespace {

// The place and size before the settings are read. LoadConfig takes the window's bounds at that
// moment as the defaults for its values.
constexpr TBounds kFormDesign{421, 174, 261, 260};
// No bounds make the window smaller than this client area, whatever the settings say.
constexpr QSize kFormSmallest{150, 120};

// Runs `action` once `widget`'s window is exposed, at once when it is already. A window
// manager maps the window, and so exposes it, only after it has put its frame around it, and
// that may take a while.
class TWhenExposed final : public QObject {
public:
    // A widget without a native window has nothing to wait for, so its action also runs at once.
    // Otherwise the object made here waits as an event filter and deletes itself after one use.
    static void Run(QWidget& widget, std::function<void()> action) {
        QWindow* window = widget.windowHandle();
        if (window == nullptr || window->isExposed()) {
            action();
            return;
        }
        new TWhenExposed(*window, widget, std::move(action));
    }

protected:
    // Expose events also come when a window stops being exposed, hence the second test. Removing
    // the filter first keeps a further expose from running the moved-out action again, and
    // returning false lets the window handle the event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            // After the window's own handling of the event; not at all once the widget is gone.
            QTimer::singleShot(0, FWidget, std::move(FAction));
            deleteLater();
        }
        return false;
    }

private:
    // The window is the parent, so if it is destroyed before it is ever exposed, this object goes
    // with it and the action never runs.
    TWhenExposed(QWindow& window, QWidget& widget, std::function<void()> action)
        : QObject(&window), FWidget(&widget), FAction(std::move(action)) {
        window.installEventFilter(this);
    }

    QWidget* FWidget;
    std::function<void()> FAction;
};

QToolButton* SpeedButton(QWidget* parent, const QString& caption, const QIcon& glyph) {
    auto* button = new QToolButton(parent);
    button->setText(caption);
    button->setIcon(glyph);
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(false);
    // The buttons are reached with Tab, but a click does not take the focus away from the control
    // that has it.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// The input list asks the back end again each time it opens, for back ends that cannot tell
// of a new device by themselves.
class TInputComboBox final : public QComboBox {
public:
    TInputComboBox(QWidget* parent, std::function<void()> onPopup)
        : QComboBox(parent), FOnPopup(std::move(onPopup)) {}
    // The callback refills the list before the base class opens it, so the popup shows the inputs
    // as they are now.
    void showPopup() override {
        FOnPopup();
        QComboBox::showPopup();
    }

private:
    std::function<void()> FOnPopup;
};

// The data of an input list entry: the input's stable name, and whether it is missing.
constexpr int kNameRole = Qt::UserRole;
// Only the entry for a missing input sets this role. On the others, and with nothing selected, the
// data is invalid and reads as false.
constexpr int kMissingRole = Qt::UserRole + 1;

// A layout for a very small window may give negative sizes, which are limited to zero here.
void SetBounds(QWidget* w, const TBounds& b) {
    w->setGeometry(b.Left, b.Top, std::max(b.Width, 0), std::max(b.Height, 0));
}

} // namespace

// WaveInput has to be initialised before FOptions, because it reads options.Backend and the move
// may leave that empty. Members are initialised in the order the class declares them, not in the
// order of this list.
TForm1::TForm1(TForm1Options options)
    : QWidget(nullptr),
      // A resume attempt runs unattended: what fails in it is not for a box.
      WaveInput(*options.Backend,
                [this](const QString& text) {
                    if (FResuming || !FOptions.ShowWaveError) {
                        PrintWaveError(text);
                    } else {
                        FOptions.ShowWaveError(text);
                    }
                }),
      FOptions(std::move(options)), FDetector(*this, FClock),
      FInputWatch(FDetector, *this, *this, FClock) {
    setWindowTitle(QStringLiteral("Orlavec"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(DesignFont());
    setMinimumSize(kFormSmallest);
    move(kFormDesign.Left, kFormDesign.Top);
    resize(kFormDesign.Width, kFormDesign.Height);

    // The dialog comes before the table because ListView1 keeps a reference to it.
    Form2 = std::make_unique<TForm2>();

    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    RecordButton = SpeedButton(Panel1, QStringLiteral("&Start"), RecordGlyph());
    RecordButton->setCheckable(true);
    MixerInputButton = SpeedButton(Panel1, QStringLiteral("Mixer"), MixerGlyph());
    AboutButton = SpeedButton(Panel1, QStringLiteral("About"), AboutGlyph());
    ComboBox1 = new TInputComboBox(this, [this] { DevicesChanged(); });
    ComboBox1->setEditable(false);
    VuMeter1 = new TVuMeter(this);
    VuMeter1->SetValue(0);
    // The meter and the slider share the scale 0 to 255, so a level and a threshold can be
    // compared directly.
    VuMeter1->SetMaxValue(255);
    VuMeter1->SetMinTrig(180);
    VuMeter1->SetMaxTrig(230);
    VuMeter1->SetLedSize(3);
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setRange(0, 255);
    TrackBar1->setPageStep(15);
    TrackBar1->setTickInterval(15);
    TrackBar1->setTickPosition(QSlider::TicksAbove);
    TrackBar1->setValue(180);
    // Called by hand because the slider's signal is connected only further down, and the tooltip
    // would otherwise be missing until the first change.
    TrackBar1Change();
    ListView1 = new TEventTable(*Form2, FDetector, this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    SetBounds(Panel1, kPanel1Design);
    SetBounds(RecordButton, kRecordButtonDesign);
    SetBounds(MixerInputButton, kMixerInputButtonDesign);
    SetBounds(AboutButton, kAboutButtonDesign);
    SetBounds(ComboBox1, kComboBox1Design);
    SetBounds(VuMeter1, kVuMeter1Design);
    SetBounds(TrackBar1, kTrackBar1Design);
    SetBounds(ListView1, kListView1Design);
    SetBounds(Memo1, kMemo1Design);

    setTabOrder(ComboBox1, TrackBar1);
    setTabOrder(TrackBar1, Memo1);
    setTabOrder(Memo1, ListView1);
    setTabOrder(ListView1, RecordButton);
    setTabOrder(RecordButton, MixerInputButton);
    setTabOrder(MixerInputButton, AboutButton);

    connect(RecordButton, &QToolButton::clicked, this, &TForm1::RecordButtonClick);
    connect(MixerInputButton, &QToolButton::clicked, this, &TForm1::MixerInputButtonClick);
    connect(AboutButton, &QToolButton::clicked, this, &TForm1::AboutButtonClick);
    connect(TrackBar1, &QSlider::valueChanged, this, &TForm1::TrackBar1Change);
    VuMeter1->setToolTip(QString::fromStdString(LevelToolTip(VuMeter1->Value())));
    VuMeter1->installEventFilter(this);
    // The trial run of the property dialog gives its program what a fired event would.
    Form2->SetTrialValues([this] {
        return TTrialValues{MeterValue(), ThresholdPosition(), ComboBox1->currentText()};
    });
    // `activated` is sent only when the user picks an entry. Refilling the list or selecting from
    // code does not count as choosing an input.
    connect(ComboBox1, &QComboBox::activated, this, &TForm1::ComboBox1Change);
    // The watch hears of a buffer before the detector works on it, and only while the input is
    // active, so a buffer delivered after a stop is not taken as a sign of life.
    WaveInput.SetOnWaveAudioIn([this](TWaveInput*, PWaveHdr header) {
        if (WaveInput.Active()) {
            FInputWatch.BufferArrived();
        }
        FDetector.WaveInputWaveAudioIn(header);
    });
    WaveInput.SetOnInputEnded([this](TWaveInput*, const QString&) { FInputWatch.InputEnded(); });
    // One timer of 100 milliseconds drives the watch, the detector's countdowns and the change of
    // date in the tray's tooltip.
    CounterTimer.setInterval(100);
    connect(&CounterTimer, &QTimer::timeout, this, [this] {
        FInputWatch.CounterTimerOnTimer();
        FDetector.CounterTimerOnTimer();
        if (FTipDate != QDate::currentDate()) {
            UpdateTrayTip(); // past midnight, the time of the state needs its date
        }
    });
    CounterTimer.start();

    PopupMenu1 = new QMenu(this);
    Show1 = PopupMenu1->addAction(QStringLiteral("Show"), this, &TForm1::Show1Click);
    Startup = PopupMenu1->addAction(QStringLiteral("Run at desktop start-up"), this,
                                    &TForm1::StartupClick);
    Startup->setCheckable(true);
    // Its mark is the setting, saved with the others.
    Notify1 = PopupMenu1->addAction(QStringLiteral("Notify on events"));
    Notify1->setCheckable(true);
    PopupMenu1->addSeparator();
    Close1 = PopupMenu1->addAction(QStringLiteral("Close"), this, &TForm1::Close1Click);
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TForm1::PopupMenu1Popup);

    APropos1 = new TAPropos(this);
    MagneticForm1 = new TMagneticForm(this);

    // Comes last because it uses nearly everything built above: the menu for the tray icon, the
    // about box, and MagneticForm1 for placing the window.
    FormCreate();
}

TForm1::~TForm1() {
    FormDestroy();
}

// The order matters: the tray icon exists before the state is set, the inputs are listed before
// the settings choose one, and capture starts only after the settings are in place.
void TForm1::FormCreate() {
    APropos1->SetFilename(FOptions.ExecutablePath);
    AddSaveConfigMenuItem();

    FTrayWatch =
        new TTrayWatch(this, [this](bool available) { TrayAvailabilityChanged(available); });
    FTrayAvailable = FTrayWatch->Available();
    FTrayIcon = new QSystemTrayIcon(this);
    // The icon is set before the tray icon is shown, because QSystemTrayIcon needs a picture to be
    // visible.
    SetStateIcon(0);
    UpdateTrayTip();
    FTrayIcon->setContextMenu(PopupMenu1);
    connect(FTrayIcon, &QSystemTrayIcon::activated, this, &TForm1::HandleTrayActivated);
    FTrayIcon->show();

    // The input is switched off before its format and buffer size are set, so the first start uses
    // both.
    WaveInput.SetActive(false);
    WaveInput.WaveFormat = CaptureWaveFormat();
    WaveInput.SetBufferSize(kCaptureBufferBytes);

    FInputs = ListInputs(WaveInput.Backend());
    // Nothing is selected yet: an empty name and -1 leave the choice to LoadConfig.
    FillInputList({}, -1);
    // Calling exit before the event loop runs has no effect, so the call is queued for the loop to
    // carry out. The rest of this method still runs until then.
    if (CheckRecordingDevices() != 0) {
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(kExitFailure); }, Qt::QueuedConnection);
    }

    // The bars are made before LoadConfig passes the delays to the detector, so RowBar already has
    // something to return.
    ListView1->CreateRowBar(kRowHigh);
    ListView1->CreateRowBar(kRowDown);
    LoadConfig();
    FDetector.SetSignalState(ssNone);
    // Watching starts only after the saved input is selected, so a device change then relists the
    // inputs around that choice.
    WaveInput.Backend().WatchDevices([this] { DevicesChanged(); });
    // LoadConfig checks the button with setChecked, which does not send `clicked`, so a saved
    // recording state has to be started here.
    if (RecordButton->isChecked()) {
        FInputWatch.StartCapture();
    }
    if (!FTrayAvailable) {
        // Nothing else would ever show the window.
        QMetaObject::invokeMethod(this, &TForm1::Show1Click, Qt::QueuedConnection);
    }
}

void TForm1::FormDestroy() {
    if (FDestroyed) {
        return;
    }
    FDestroyed = true;
    // The callback is taken away first, so that no device change reaches the window while it is
    // being torn down.
    WaveInput.Backend().WatchDevices({});
    // A watch waiting for a lost input has no active capture but is still at work, so it needs
    // stopping as well.
    if (WaveInput.Active() || FInputWatch.State() == TInputState::Waiting) {
        FInputWatch.StopCapture();
    }
    if (FTrayIcon != nullptr) {
        FTrayIcon->hide();
    }
}

void TForm1::FormResize() {
    const TMainLayout l = FormResizeLayout(width(), height());
    SetBounds(ComboBox1, l.ComboBox1);
    SetBounds(VuMeter1, l.VuMeter1);
    SetBounds(TrackBar1, l.TrackBar1);
    SetBounds(ListView1, l.ListView1);
    SetBounds(Memo1, l.Memo1);
    SetBounds(Panel1, l.Panel1);
    SetBounds(RecordButton, l.RecordButton);
    SetBounds(MixerInputButton, l.MixerInputButton);
    SetBounds(AboutButton, l.AboutButton);
    // The table lays out its columns in its own resize event, which does not come when its size
    // stays the same. This call covers that case.
    ListView1->LayoutColumns();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
    HandleWindowPosChanged();
}

void TForm1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    HandleWindowPosChanged();
}

// Records where the window is, for SaveConfig. The bounds are taken only in the normal state, so a
// maximised window keeps the ones it will go back to.
void TForm1::HandleWindowPosChanged() {
    const Qt::WindowStates state = windowState();
    // The minimised bit is tested first: a maximised window that is then minimised has both bits
    // set and gives 1, not 2.
    LastWindowState = state & Qt::WindowMinimized ? 1 : (state & Qt::WindowMaximized ? 2 : 0);
    // A hidden window has no frame yet: its bounds stay those the settings gave until the
    // window manager has framed it.
    if (LastWindowState == 0 && isVisible() && FBoundsSettled) {
        const QRect outer = frameGeometry();
        NormalTop = outer.top();
        NormalLeft = outer.left();
        NormalWidth = outer.width();
        NormalHeight = outer.height();
    }
}

void TForm1::ApplyNormalBounds() {
    // Bounds the program gives the window itself move it, whole, onto today's screens: a
    // monitor unplugged since, or absurd sizes in the settings, never lose or shrink it. What
    // the window gets is what a save stores.
    const TWindowPos placed =
        MagneticForm1->PlaceOwner({NormalLeft, NormalTop, NormalWidth, NormalHeight});
    NormalLeft = placed.X;
    NormalTop = placed.Y;
    NormalWidth = placed.CX;
    NormalHeight = placed.CY;
}

void TForm1::TrayAvailabilityChanged(bool available) {
    // Stored before the window is shown, because changeEvent reads it to decide whether minimising
    // may hide the window.
    FTrayAvailable = available;
    // Without a tray nothing would bring a hidden window back.
    if (!available && !isVisible()) {
        Show1Click();
    }
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    // The change waits until this event has been handled, since it alters the very state being
    // reported. Returning here also skips HandleWindowPosChanged, which would record the window as
    // minimised.
    if (FTrayAvailable && isMinimized()) {
        // Minimising hides the window to the tray; its state stays normal.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Only the minimised bit is cleared, so a maximised window is still maximised when
                // it comes back. It is cleared before hiding, so Show1Click does not find the
                // window minimised.
                setWindowState(windowState() & ~Qt::WindowMinimized);
                hide();
            },
            Qt::QueuedConnection);
        return;
    }
    HandleWindowPosChanged();
}

// Closing the window ends the program. Only minimising sends it to the tray.
void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    QCoreApplication::quit();
}

void TForm1::Show1Click() {
    // The saved state decides only the first showing. Later calls leave a maximised window
    // maximised and restore only a minimised one.
    if (!FShownOnce) {
        FShownOnce = true;
        if (LastWindowState == 2) {
            showMaximized();
        } else {
            showNormal();
        }
    } else {
        if (isMinimized()) {
            showNormal();
        }
        show();
    }
    raise();
    activateWindow();
    // Framed, the window can be given the outer bounds exactly, back on today's screens.
    TWhenExposed::Run(*this, [this] {
        // A maximised window keeps its size, and its normal bounds stay as loaded. FBoundsSettled
        // is set after the bounds are applied, because until then the moves made while the window
        // is being framed would overwrite them.
        if (LastWindowState == 0 && !isMaximized()) {
            ApplyNormalBounds();
        }
        FBoundsSettled = true;
        HandleWindowPosChanged();
    });
}

void TForm1::Close1Click() {
    QCoreApplication::quit();
}

void TForm1::HandleTrayActivated(QSystemTrayIcon::ActivationReason reason) {
    // Other ways of activating the icon are ignored here, and its context menu is opened by the
    // tray icon itself.
    if (reason == QSystemTrayIcon::DoubleClick) {
        Show1Click();
    }
}

void TForm1::PopupMenu1Popup() {
    const TStartupEntry entry = CurrentStartupEntry(FOptions.ExecutablePath.toStdString());
    bool present = false;
    // The entry is read at every opening, since something else may have changed it. `aboutToShow`
    // comes before the menu is visible, so the close is queued to take effect once it has opened.
    if (IsStartupEntry(entry, present) == TStartupResult::WrongType) {
        QMetaObject::invokeMethod(PopupMenu1, &QMenu::close, Qt::QueuedConnection);
        ShowAppError(QStringLiteral("Type de données incorrect pour '%1'")
                         .arg(QString::fromStdString(entry.Name)));
        return;
    }
    Startup->setChecked(present);
}

void TForm1::StartupClick() {
    // The action has already flipped its mark; the menu reads the entry again when it opens.
    const bool add = Startup->isChecked();
    const TStartupEntry entry = CurrentStartupEntry(FOptions.ExecutablePath.toStdString());
    if (SetStartupEntry(entry, add) == TStartupResult::WriteFailed) {
        ShowAppError(QStringLiteral("Erreur à définition des données pour '%1'")
                         .arg(QString::fromStdString(entry.Name)));
    }
}

void TForm1::AddSaveConfigMenuItem() {
    FWindowMenu = new QMenu(this);
    QAction* save = FWindowMenu->addAction(SaveConfigPicture(), QStringLiteral("&Save config"),
                                           this, &TForm1::SaveConfig);
    save->setShortcut(QKeySequence::Save);
    save->setShortcutContext(Qt::WindowShortcut);
    // Adding the action to the window as well makes its shortcut work while the menu is closed.
    addAction(save);
    FWindowMenu->addSeparator();
    FWindowMenu->addAction(QStringLiteral("Mi&nimize"), this, [this] { showMinimized(); });
    FWindowMenu->addAction(QStringLiteral("&Close"), this, [this] { close(); });
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
    FWindowMenu->popup(event->globalPos());
    event->accept();
}

void TForm1::LoadConfig() {
    const std::string exe = FOptions.ExecutablePath.toStdString();
    const TIniFile ini(FOptions.ConfigPath.toStdString(), FOptions.ConfigOrigin.toStdString());
    // The state is reset first, so that the frame read below is that of a normal window.
    setWindowState(Qt::WindowNoState);
    TConfigValues defaults;
    const QRect outer = frameGeometry();
    defaults.Top = outer.top();
    defaults.Left = outer.left();
    defaults.Width = outer.width();
    defaults.Height = outer.height();
    defaults.WindowState = LastWindowState;
    const TConfigValues v = LoadConfigValues(ini, WindowSectionName(exe), defaults);
    NormalTop = v.Top;
    NormalLeft = v.Left;
    NormalWidth = v.Width;
    NormalHeight = v.Height;
    ApplyNormalBounds();
    // Set after the bounds, because a move or resize they cause goes through
    // HandleWindowPosChanged, which would replace the saved state with the current one.
    LastWindowState = v.WindowState;
    // By the stable name first; files without one name the device by its number, in a type
    // wide enough for any number the file holds: the largest one plus one must not wrap.
    const qsizetype index = qsizetype{v.Device} + 1;
    // Until the input has been seen in a list, its stable name is the only text there is for it.
    // FillInputList reads this for a missing entry, so it is set first.
    FMissingText = QString::fromStdString(v.DeviceName);
    // The stored number is one less than the list position: -1 selects entry 0 and 2 selects entry
    // 3. A number outside the list, such as -2, selects nothing.
    FillInputList(v.DeviceName, v.DeviceName.empty() && index >= 0 && index < ComboBox1->count()
                                    ? static_cast<int>(index)
                                    : -1);
    FInputWatch.SetResume(v.Resume);
    TrackBar1->setValue(v.Threshold);
    RecordButton->setChecked(v.Record);
    Notify1->setChecked(v.Notify);
    // The delay cell is emptied here, and LoadDelay then fills it together with the detector's
    // value.
    ListView1->SetRowCells(kRowHigh, QString(), QString::fromStdString(v.ShellHigh),
                           QString::fromStdString(v.ParamHigh));
    LoadDelay(kRowHigh, "DelaiHigh", v.DelaiHigh, kDefaultDelaiHigh);
    ListView1->SetRowCells(kRowDown, QString(), QString::fromStdString(v.ShellDown),
                           QString::fromStdString(v.ParamDown));
    LoadDelay(kRowDown, "DelaiDown", v.DelaiDown, kDefaultDelaiDown);
}

void TForm1::LoadDelay(int row, const std::string& key, const std::string& value,
                       const std::string& defaultText) {
    // The text for the cell and the milliseconds for the detector come from one reading, so what
    // is shown and what is counted agree even when the default had to be used.
    const TDelaySetting delay = ReadDelaySetting(value, defaultText);
    ListView1->SetCell(row, TEventTable::kColDelai, QString::fromStdString(delay.Text));
    if (row == kRowHigh) {
        FDetector.SetDelaiHigh(delay.Ms);
    } else {
        FDetector.SetDelaiDown(delay.Ms);
    }
    if (!delay.Converted) {
        // Said once, where a desktop user looks (the log) and where a session keeps it.
        const std::string message =
            BadDelayMessage(FOptions.ConfigPath.toStdString(), key, value, defaultText);
        std::fprintf(stderr, "orlavec: %s\n", message.c_str());
        std::fflush(stderr);
        TLogEntry note;
        note.Text = message;
        note.Level = MeterValue();
        note.Threshold = ThresholdPosition();
        AppendLogEntry(note);
    }
}

void TForm1::SaveConfig() {
    const std::string exe = FOptions.ExecutablePath.toStdString();
    TIniFile ini(FOptions.ConfigPath.toStdString(), FOptions.ConfigOrigin.toStdString());
    TConfigValues v;
    // These are the remembered normal bounds, not the present ones, so saving from a maximised
    // window still stores the size it goes back to.
    v.Top = NormalTop;
    v.Left = NormalLeft;
    v.Width = NormalWidth;
    v.Height = NormalHeight;
    v.WindowState = LastWindowState;
    v.Notify = Notify1->isChecked();
    // Entry 3 is stored as 2 and entry 0 as -1. A missing input gives -2, the same as no
    // selection, and is found again by its name.
    v.Device = ChosenMissing() ? -2 : ComboBox1->currentIndex() - 1;
    v.DeviceName = ComboBox1->currentData(kNameRole).toString().toStdString();
    v.Threshold = TrackBar1->value();
    v.Record = RecordButton->isChecked();
    v.DelaiHigh = ListView1->RowDelai(kRowHigh).toStdString();
    v.ShellHigh = ListView1->RowProgram(kRowHigh);
    v.ParamHigh = ListView1->RowParameters(kRowHigh);
    v.DelaiDown = ListView1->RowDelai(kRowDown).toStdString();
    v.ShellDown = ListView1->RowProgram(kRowDown);
    v.ParamDown = ListView1->RowParameters(kRowDown);
    const TSaveResult result = SaveConfigValues(ini, WindowSectionName(exe), v);
    if (result.Outcome != TSaveOutcome::Saved) {
        ShowAppError(QString::fromStdString(result.Message), QString::fromStdString(result.Reason));
    }
}

void TForm1::MixerInputButtonClick() {
    // One mixer at a time: the one opened last time goes before a new one comes. Only that
    // program is asked to go, never whatever has taken its process id since it ended.
    FMixer.Signal(SIGTERM);
    struct TMixer {
        const char* Program;
        QStringList Arguments;
    };
    // Tried from the top, so the order is the order of preference. The arguments open the sound or
    // input page where the program takes such an argument.
    const TMixer mixers[] = {
        {"pavucontrol", {QStringLiteral("--tab=4")}},
        {"pavucontrol-qt", {QStringLiteral("--tab=4")}},
        {"gnome-control-center", {QStringLiteral("sound")}},
        {"systemsettings", {QStringLiteral("kcm_pulseaudio")}},
        {"xfce4-settings-manager", {}},
    };
    QStringList tried;
    for (const TMixer& mixer : mixers) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(mixer.Program));
        // A program that is installed but does not start counts as tried, and the next one gets
        // its turn.
        if (!path.isEmpty() && FMixer.Start(path, mixer.Arguments)) {
            return;
        }
        tried << QString::fromLatin1(mixer.Program);
    }
    ShowError(QStringLiteral("No mixer program was found. Tried: %1.\nInstall pavucontrol to "
                             "set the input's volume.")
                  .arg(tried.join(QStringLiteral(", "))));
}

void TForm1::AboutButtonClick() {
    APropos1->SetFilename(FOptions.ExecutablePath);
    APropos1->OpenDlg();
}

void TForm1::RecordButtonClick() {
    FInputWatch.RecordButtonClick();
}

void TForm1::ComboBox1Change() {
    FInputWatch.InputChosen();
}

bool TForm1::ChosenMissing() const {
    return ComboBox1->currentData(kMissingRole).toBool();
}

// Rebuilds the list from FInputs and selects by name when there is one. The index counts only for
// an empty name, and an index outside the list selects nothing.
void TForm1::FillInputList(const std::string& chosenName, int chosenIndex) {
    // Clearing and refilling would otherwise announce a changed selection several times.
    const QSignalBlocker blocker(ComboBox1);
    ComboBox1->clear();
    int chosen = chosenName.empty() && chosenIndex >= 0 &&
                         static_cast<std::size_t>(chosenIndex) < FInputs.size()
                     ? chosenIndex
                     : -1;
    for (std::size_t i = 0; i < FInputs.size(); ++i) {
        ComboBox1->addItem(FInputs[i].Text, QString::fromStdString(FInputs[i].Name));
        // The test on `chosen` makes the first match win if two inputs share a name.
        if (!chosenName.empty() && FInputs[i].Name == chosenName && chosen < 0) {
            chosen = static_cast<int>(i);
        }
    }
    if (!chosenName.empty() && chosen < 0) {
        // Shown as missing, never silently replaced by another input.
        ComboBox1->addItem(QStringLiteral("%1 (missing)").arg(FMissingText),
                           QString::fromStdString(chosenName));
        // The extra entry goes after the real ones, so their positions still match FInputs: with
        // three inputs, the missing one is entry 3.
        chosen = ComboBox1->count() - 1;
        ComboBox1->setItemData(chosen, true, kMissingRole);
    }
    ComboBox1->setCurrentIndex(chosen);
}

void TForm1::RelistInputs() {
    const int index = ComboBox1->currentIndex();
    const std::string name = ComboBox1->currentData(kNameRole).toString().toStdString();
    // The text is remembered only while the input is present. Taken from a missing entry, it would
    // already end in "(missing)" and gain another at each refill.
    if (index >= 0 && !ChosenMissing()) {
        FMissingText = ComboBox1->currentText();
    }
    FInputs = ListInputs(WaveInput.Backend());
    FillInputList(name, index);
}

void TForm1::DevicesChanged() {
    // The list is brought up to date before the watch is told, so that whatever it then asks about
    // the selection is answered from the new list.
    RelistInputs();
    FInputWatch.DevicesChanged();
}

std::string TForm1::InputText() const {
    return (ChosenMissing() ? FMissingText : ComboBox1->currentText()).toStdString();
}

// Asks the back end afresh, because the list may be older than the question.
bool TForm1::InputPresent() {
    RelistInputs();
    if (ComboBox1->currentIndex() < 0) {
        return true; // nothing chosen: the start fails as it always did, and says why
    }
    if (ChosenMissing()) {
        return false;
    }
    // The default input is there when the system has any input at all.
    return ComboBox1->currentIndex() > 0 || FInputs.size() > 1;
}

void TForm1::ShowInputProblem(TInputProblem problem) {
    // A repeated report changes nothing, so the tooltip keeps the time at which the problem began.
    if (problem == FInputProblem) {
        return;
    }
    FInputProblem = problem;
    FStateSince = QDateTime::currentDateTime();
    UpdateTrayTip();
}

void TForm1::SetResuming(bool resuming) {
    // While this is set, the error callback given to WaveInput prints instead of opening a box.
    FResuming = resuming;
}

void TForm1::ShowError(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Error"), text, QMessageBox::Ok, this);
    box.exec();
}

void TForm1::ShowAppError(const QString& text, const QString& reason) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Orlavec"), text, QMessageBox::Ok, this);
    box.setInformativeText(reason);
    box.exec();
}

int TForm1::CheckRecordingDevices() {
    // The list was filled from the system's devices just before: asking the back end again
    // would probe every device a second time at start-up.
    if (ComboBox1->count() > 1) {
        return 0;
    }
    // A sound server that does not answer is not the absence of devices: say which it is,
    // on standard error too, for a session's journal.
    const std::string unavailable = WaveInput.Backend().UnavailableText();
    if (!unavailable.empty()) {
        std::fprintf(stderr, "orlavec: %s\n", unavailable.c_str());
        std::fflush(stderr);
        ShowError(QString::fromStdString(unavailable));
        return -1;
    }
    ShowError(QStringLiteral("No wave audio recording devices found."));
    return -1;
}

bool TForm1::InputActive() const {
    return WaveInput.Active();
}
void TForm1::SetInputActive(bool active) {
    WaveInput.SetActive(active);
    // A lost input has gone inactive by itself; the detector's stop comes here all the same.
    if (WaveInput.Active() != FTipCapturing) {
        FTipCapturing = WaveInput.Active();
        if (FTipCapturing) {
            // The name is copied at the start, so the tooltip and notifications keep the captured
            // input's name when the list is refilled or another entry is picked.
            FCaptureInput = ComboBox1->currentText();
        }
        FStateSince = QDateTime::currentDateTime();
        UpdateTrayTip();
    }
}
void TForm1::SetInputDeviceID(int deviceId) {
    WaveInput.SetDeviceID(deviceId);
}
TWaveFormatBlock TForm1::InputWaveFormat() const {
    return WaveInput.WaveFormat;
}
int TForm1::SelectedDeviceIndex() const {
    // A missing input has a list position but no device behind it, so it gives -1, the same as no
    // selection.
    return ChosenMissing() ? -1 : ComboBox1->currentIndex();
}
int TForm1::MeterValue() const {
    return VuMeter1->Value();
}
void TForm1::SetMeterValue(int value) {
    VuMeter1->SetValue(value);
    const QString tip = QString::fromStdString(LevelToolTip(value));
    VuMeter1->setToolTip(tip);
    // isVisible answers for whichever tooltip is open in the program. The flag that eventFilter
    // keeps tells whether it was the meter's, so another control's tooltip is not replaced.
    if (FMeterTipShown && QToolTip::isVisible()) {
        // The tooltip shows the level of each buffer while the mouse stays on the meter.
        QToolTip::showText(QCursor::pos(), tip, VuMeter1);
    }
}
int TForm1::MeterMaxValue() const {
    return VuMeter1->MaxValue();
}
int TForm1::ThresholdPosition() const {
    return TrackBar1->value();
}
int TForm1::ThresholdMax() const {
    return TrackBar1->maximum();
}
bool TForm1::RecordButtonDown() const {
    return RecordButton->isChecked();
}
void TForm1::SetRecordButtonDown(bool down) {
    // setChecked does not send `clicked`, so a change made by the detector does not come back as a
    // press of the button.
    RecordButton->setChecked(down);
}
void TForm1::SetRecordButtonCaption(const std::string& caption) {
    RecordButton->setText(QString::fromStdString(caption));
}
std::string TForm1::RowProgram(int row) const {
    return ListView1->RowProgram(row);
}
std::string TForm1::RowParameters(int row) const {
    return ListView1->RowParameters(row);
}
int TForm1::RowImage(int row) const {
    return ListView1->RowImage(row);
}
void TForm1::SetRowImage(int row, int image) {
    ListView1->SetRowImage(row, image);
}
TCountdownBar* TForm1::RowBar(int row) {
    return ListView1->RowBar(row);
}

void TForm1::SetStateIcon(int index) {
    // The time moves only when the icon changes. Setting the same state again renews the pictures
    // but keeps the moment it began.
    if (index != FStateIcon) {
        FStateSince = QDateTime::currentDateTime();
    }
    FStateIcon = index;
    const QIcon icon = StateImage(index);
    QApplication::setWindowIcon(icon);
    if (FTrayIcon != nullptr) {
        FTrayIcon->setIcon(icon);
    }
    setWindowIcon(icon);
    UpdateTrayTip();
}

QString TForm1::TrayToolTip() const {
    TStateTip tip;
    tip.Title = windowTitle().toStdString();
    tip.Capturing = FTipCapturing;
    tip.StateIcon = FStateIcon;
    if (FStateSince.isValid()) {
        const QString time = FStateSince.toString(QStringLiteral("HH:mm:ss"));
        // A state that began today shows only its time, such as 23:59:10. After midnight the same
        // state gets its date in front, which is why the timer renews the tooltip then.
        tip.Since = (FStateSince.date() == QDate::currentDate()
                         ? time
                         : FStateSince.toString(QStringLiteral("yyyy-MM-dd ")) + time)
                        .toStdString();
    }
    tip.Problem = InputProblemText(FInputProblem);
    // A missing input was never captured from: the list's name for it.
    tip.Input = FInputProblem != TInputProblem::None ? InputText() : FCaptureInput.toStdString();
    return QString::fromStdString(StateTipText(tip));
}

void TForm1::UpdateTrayTip() {
    // The day is noted even without a tray icon, so the timer's comparison settles and does not
    // call this at every tick.
    FTipDate = QDate::currentDate();
    if (FTrayIcon != nullptr) {
        FTrayIcon->setToolTip(TrayToolTip());
    }
}

void TForm1::TrackBar1Change() {
    const QString tip = QString::fromStdString(ThresholdToolTip(TrackBar1->value()));
    TrackBar1->setToolTip(tip);
    // Changes by keyboard or from the settings only update the tooltip's text and do not pop it
    // up.
    if (TrackBar1->isSliderDown()) {
        // While dragging, the number follows the pointer.
        QToolTip::showText(QCursor::pos(), tip, TrackBar1);
    }
}

// Only watches the meter's events to know whether its tooltip may be open, and passes each one on
// to the base class.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == VuMeter1) {
        if (event->type() == QEvent::ToolTip) {
            FMeterTipShown = true;
        } else if (event->type() == QEvent::Leave || event->type() == QEvent::Hide) {
            FMeterTipShown = false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

std::string TForm1::DateTimeText() {
    // The namespace is needed: without it the name would mean this method, which would call itself
    // without end.
    return orlavec::DateTimeText().toStdString();
}

void TForm1::AppendLog(const std::string& line) {
    Memo1->appendPlainText(QString::fromStdString(line));
    // The same line on standard output, where a session's journal keeps it.
    FLogOutput.WriteLine(line);
}

void TForm1::AppendLogEntry(const TLogEntry& entry) {
    TDetectorHost::AppendLogEntry(entry);
    // Only the two event kinds are announced. Other entries, such as the note on a bad delay, stay
    // in the log.
    if ((entry.Kind == TLogKind::High || entry.Kind == TLogKind::Down) && Notify1->isChecked() &&
        FTrayIcon != nullptr) {
        const QString title = QString::fromStdString(entry.Text);
        // All three values are filled in by one call, so a name containing "%2" is shown as it is
        // and not replaced by the level.
        const QString message =
            QStringLiteral("%1\n%2, threshold %3")
                .arg(FCaptureInput, QString::fromStdString(LevelToolTip(entry.Level)),
                     QString::fromStdString(DbfsText(entry.Threshold)));
        FTrayIcon->showMessage(title, message, StateImage(entry.Kind == TLogKind::High ? 1 : 2));
        emit NotificationShown(title, message);
    }
}

TLaunchOutcome TForm1::Launch(const TLaunchRequest& request) {
    // The program is given the input's name as the list shows it at the moment of launch.
    return LaunchEvent(request, ComboBox1->currentText());
}

} // namespace orlavec
