// THeadlessHost: the monitor without a window, logging to standard output.
#include "app/capture/HeadlessMonitor.h"

#include "app/ExitCodes.h"
#include "app/JsonLog.h"
#include "app/capture/MetricsServer.h"
#include "audio/CaptureFormat.h"
#include "audio/WaveInput.h"
#include "audio/pulse/PulseDispatcher.h"
#include "core/InputWatch.h"
#include "core/PlainHost.h"
#include "core/SignalDetector.h"
#include "platform/DateTimeText.h"
#include "platform/Launcher.h"
#include "platform/MonotonicClock.h"
#include "platform/StandardStreams.h"

#include <QBasicTimer>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QTimerEvent>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace orlavec {

namespace {

// The detector's host without a window: the wave input, the chosen input known by its name,
// and the log on standard output, as text lines or as JSON objects.
class THeadlessHost final : public TPlainHost, public TInputWatchHost {
public:
    THeadlessHost(TWaveInput& input, const TRunSettings& settings, bool json, bool exitOnLoss)
        : FInput(input), FName(settings.DeviceName), FNumber(settings.Device),
          FText(QString::fromStdString(settings.DeviceName)), FJson(json), FExitOnLoss(exitOnLoss) {
    }

    bool InputActive() const override { return FInput.Active(); }
    void SetInputActive(bool active) override { FInput.SetActive(active); }
    void SetInputDeviceID(int deviceId) override { FInput.SetDeviceID(deviceId); }
    TWaveFormatBlock InputWaveFormat() const override { return FInput.WaveFormat; }
    std::string DateTimeText() override { return orlavec::DateTimeText().toStdString(); }
    void AppendLogEntry(const TLogEntry& entry) override {
        if (FJson) {
            FLog.WriteLine(JsonLogLine(entry, IsoTimeText().toStdString(), FText.toStdString()));
        } else {
            TPlainHost::AppendLogEntry(entry);
        }
    }
    void AppendLog(const std::string& line) override {
        if (FJson) {
            // A line that comes without its data: its text after the date and time.
            const std::size_t tab = line.find('\t');
            TLogEntry note;
            note.Text = tab == std::string::npos ? line : line.substr(tab + 1);
            note.Level = Meter;
            note.Threshold = Threshold;
            FLog.WriteLine(JsonLogLine(note, IsoTimeText().toStdString(), FText.toStdString()));
        } else {
            FLog.WriteLine(line);
        }
    }
    TLaunchOutcome Launch(const TLaunchRequest& request) override {
        return LaunchEvent(request, FText);
    }
    // The state image turns to 1 or 2 exactly when an event fires.
    void SetStateIcon(int index) override {
        TPlainHost::SetStateIcon(index);
        if (index != 0 && OnEventFired) {
            OnEventFired(index);
        }
    }

    std::function<void(int state)> OnEventFired;

    // Lists the inputs and finds the chosen one: by its stable name, or the name the list
    // shows (given by hand), else by number. DeviceIndex is its list position, or -1.
    bool FindChosenInput() {
        FInputs = ListInputs(FInput.Backend());
        std::vector<std::string> names;
        for (const TInputEntry& entry : FInputs) {
            names.push_back(entry.Name);
        }
        int position = FindInput(names, FName, FNumber);
        for (std::size_t i = 1; position < 0 && !FName.empty() && i < FInputs.size(); ++i) {
            if (FInputs[i].Text.toStdString() == FName) {
                position = static_cast<int>(i);
            }
        }
        DeviceIndex = position;
        if (position >= 0) {
            FText = FInputs[static_cast<std::size_t>(position)].Text;
        }
        return position >= 0;
    }
    QString Text() const { return FText; }
    bool Named() const { return !FName.empty(); }

    // TInputWatchHost.
    std::string InputText() const override { return FText.toStdString(); }
    bool InputPresent() override { return FindChosenInput(); }
    void ShowInputProblem(TInputProblem problem) override {
        // A lost input without resuming ends through the component's notice; a stalled one
        // is still open, so it ends here.
        if (FExitOnLoss && problem == TInputProblem::Stalled) {
            QTimer::singleShot(0, QCoreApplication::instance(), [] {
                PrintError("The input stalled; monitoring stopped.");
                QCoreApplication::exit(kExitFailure);
            });
        }
    }
    void SetResuming(bool) override {}

private:
    TWaveInput& FInput;
    std::string FName;
    int FNumber;
    QString FText;
    bool FJson;
    bool FExitOnLoss;
    std::vector<TInputEntry> FInputs;
    TLogOutput FLog;
};

// The monitor's tick: a timer started again after nearly every piece of sound, so kept
// cheap, without QTimer's signal and its bookkeeping of the object's timers; on libpulse's
// loop, without even a new id each time.
class TTickTimer final : public QObject {
public:
    explicit TTickTimer(std::function<void()> onTick)
        : FOnTick(std::move(onTick)), FLoop(TPulseDispatcher::OfThisThread()) {}
    // From now, every `ms` until started again.
    void Start(int ms) {
        FInterval = ms;
        if (FLoop == nullptr || !FTimer.isActive() || !FLoop->RestartTimer(FTimer.timerId(), ms)) {
            FTimer.start(ms, Qt::CoarseTimer, this);
        }
    }
    int Interval() const { return FInterval; }

protected:
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() == FTimer.timerId()) {
            FOnTick();
        }
    }

private:
    std::function<void()> FOnTick;
    TPulseDispatcher* const FLoop;
    QBasicTimer FTimer;
    int FInterval = 0;
};

// The tick count of the event loop's turn on libpulse's loop: the detector and the input's
// watch ask for it several times for each piece of sound, and get the one reading of that
// turn. It is CLOCK_MONOTONIC's milliseconds, as TMonotonicClock counts them.
class TTurnTickClock final : public TTickClock {
public:
    explicit TTurnTickClock(TPulseDispatcher& loop) : FLoop(loop) {}
    std::uint32_t GetTickCount() override {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(FLoop.Now().time_since_epoch());
        return static_cast<std::uint32_t>(ms.count());
    }

private:
    TPulseDispatcher& FLoop;
};

// SIGINT, SIGTERM and SIGHUP arrive on a socket, so that they are handled in the event loop.
// SIGHUP too: a monitor started from a terminal that is closed stops as it would on Ctrl+C,
// with its final line.
int gSignalSocket[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(gSignalSocket[0], &byte, 1);
}

} // namespace

int RunListDevices(TCaptureBackend& backend) {
    QStringList list;
    FillDeviceList(list, backend);
    const std::string unavailable = backend.UnavailableText();
    if (!unavailable.empty()) {
        PrintError(unavailable);
        return kExitFailure;
    }
    for (int i = 0; i < list.size(); ++i) {
        std::printf("%d\t%s\n", i - 1, list[i].toLocal8Bit().constData());
    }
    return kExitSuccess;
}

int RunHeadless(const TCommandLine& options, const QString& executablePath,
                TCaptureBackend& backend) {
    TRunSettings settings;
    std::string error;
    if (!LoadRunSettings(options, executablePath.toStdString(), settings, error)) {
        PrintError(error);
        return kExitUsage;
    }

    TWaveInput waveInput(backend, PrintWaveError);
    waveInput.WaveFormat = CaptureWaveFormat();
    waveInput.SetBufferSize(kCaptureBufferBytes);
    // Without resuming, a lost input ends monitoring as it always did: exit 1, for a service
    // manager that starts the monitor again.
    const bool exitOnLoss = options.ExitOnLoss || !settings.Resume;
    THeadlessHost host(waveInput, settings, options.Json, exitOnLoss);
    const bool found = host.FindChosenInput();
    // A sound server that does not answer: the monitor says so and ends (a service manager
    // starts it again later), rather than wait for it.
    const std::string unavailable = backend.UnavailableText();
    if (!unavailable.empty()) {
        PrintError(unavailable);
        return kExitFailure;
    }
    // A number names today's list; a name may come later.
    if (!found && !host.Named()) {
        PrintError("Unknown device " + std::to_string(settings.Device) +
                   ": 'orlavec --list-devices' shows the devices.");
        return kExitUsage;
    }

    // The metrics are served before capture starts, so that a port in use stops the monitor
    // before it logs anything; and they outlive the input and its notices.
    std::unique_ptr<TMetricsServer> metrics;
    if (options.Metrics) {
        std::string metricsError;
        metrics = StartMetricsServer(*options.Metrics, host.Text().toStdString(), metricsError);
        if (!metrics) {
            PrintError(metricsError);
            return kExitFailure;
        }
    }
    host.Threshold = settings.Threshold;
    host.Rows[kRowHigh].Program = settings.ProgramHigh;
    host.Rows[kRowHigh].Parameters = settings.ParamsHigh;
    host.Rows[kRowDown].Program = settings.ProgramDown;
    host.Rows[kRowDown].Parameters = settings.ParamsDown;
    TMonotonicClock monotonic;
    std::optional<TTurnTickClock> turnClock;
    if (TPulseDispatcher* loop = TPulseDispatcher::OfThisThread(); loop != nullptr) {
        turnClock.emplace(*loop);
    }
    TTickClock& clock = turnClock ? static_cast<TTickClock&>(*turnClock) : monotonic;
    TSignalDetector detector(host, clock);

    if (metrics) {
        host.OnEventFired = [&metrics](int state) {
            const std::chrono::duration<double> now =
                std::chrono::system_clock::now().time_since_epoch();
            metrics->Update([&](TMetricsValues& values) {
                values.State = state;
                values.Events.at(state - 1) += 1;
                values.LastEventTime.at(state - 1) = now.count();
            });
        };
    }
    TInputWatch watch(detector, host, host, clock);
    watch.SetResume(!exitOnLoss);
    const auto publish = [&](bool buffer) {
        if (metrics) {
            metrics->Update([&](TMetricsValues& values) {
                values.Level = host.Meter;
                values.Threshold = host.Threshold;
                values.State = host.StateIcon;
                // A stalled input is open but hears nothing: down for whoever alerts on it.
                values.InputUp = waveInput.Active() && watch.State() != TInputState::Stalled;
                values.Buffers += buffer ? 1 : 0;
            });
        }
    };
    detector.SetDelaiHigh(settings.DelaiHigh);
    detector.SetDelaiDown(settings.DelaiDown);

    // The 100 ms tick rides on the buffers, which come every 100 ms, so that one wake-up
    // serves both; a deadline is still met at the first tick after it. Where the back end
    // tells of sound that filled no buffer (a server that hands it over in pieces of 80 ms),
    // the tick rides on that too, rather than waking alone between two pieces. When no sound
    // comes for a little longer (an input stalled, lost or not yet there), the timer ticks
    // alone, 20 ms after the tick was due.
    //
    // A server may hand sound over later than that: PipeWire's pieces come 80 to 130 ms apart.
    // So when no event can fall due before it, the timer waits 60 ms instead, and the sound
    // mostly comes first; if it does not, the next tick is back where it would have been.
    // An event still fires at the first tick after its deadline, never later than it did:
    // only one whose deadline falls while that timer is overdue fires at its tick, sooner.
    constexpr int kTickMs = 100;
    constexpr int kTickGraceMs = 20;
    constexpr int kTickLateMs = 60;
    const auto tick = [&] {
        watch.CounterTimerOnTimer();
        detector.CounterTimerOnTimer();
    };
    TTickTimer counterTimer([&] {
        tick();
        publish(false); // a stall shows without any buffer
        const int next = counterTimer.Interval() == kTickMs + kTickLateMs
                             ? kTickMs - (kTickLateMs - kTickGraceMs)
                             : kTickMs;
        if (counterTimer.Interval() != next) {
            counterTimer.Start(next);
        }
    });
    // Once the back end has told of sound, the tick rides on its word alone: it comes right
    // after the buffers that sound filled.
    bool soundTold = false;
    const auto tickOnSound = [&] {
        if (waveInput.Active()) {
            tick();
            const bool eventSoon = detector.EventDueWithin(kTickMs + kTickLateMs);
            counterTimer.Start(kTickMs + (eventSoon ? kTickGraceMs : kTickLateMs));
        }
    };

    int exitCode = kExitSuccess;
    waveInput.SetOnWaveAudioIn([&](TWaveInput*, PWaveHdr header) {
        const bool wasCapturing = host.ButtonDown;
        if (waveInput.Active()) {
            watch.BufferArrived();
        }
        detector.WaveInputWaveAudioIn(header);
        if (!soundTold) {
            tickOnSound();
        }
        publish(true);
        if (exitOnLoss && wasCapturing && !waveInput.Active()) {
            // The input went away; the component says why right after this handler.
            exitCode = kExitFailure;
            QTimer::singleShot(0, QCoreApplication::instance(), [] {
                PrintError("The input was lost; monitoring stopped.");
                QCoreApplication::exit(kExitFailure);
            });
        }
    });
    if (!exitOnLoss) {
        waveInput.SetOnInputEnded([&](TWaveInput*, const QString&) { watch.InputEnded(); });
    }
    waveInput.Backend().WatchDevices([&] { watch.DevicesChanged(); });
    waveInput.Backend().WatchSound([&] {
        soundTold = true;
        tickOnSound();
    });

    // Close-on-exec: a launched program holding the socket could stop the monitor.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalSocket) != 0) {
        PrintError("Cannot set up signal handling.");
        waveInput.Backend().WatchDevices({});
        waveInput.Backend().WatchSound({});
        return kExitFailure;
    }
    QSocketNotifier signalNotifier(gSignalSocket[1], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(gSignalSocket[1], &byte, 1);
        watch.StopCapture();
        QCoreApplication::exit(exitCode);
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);

    counterTimer.Start(kTickMs);

    for (const std::string& warning : settings.Warnings) {
        PrintError(warning);
        TLogEntry note;
        note.Text = warning;
        note.Threshold = host.Threshold;
        host.AppendLogEntry(note);
    }
    detector.SetSignalState(ssNone);
    watch.StartCapture();
    if (!waveInput.Active() && watch.State() != TInputState::Waiting) {
        PrintError("Capture could not start on '" + host.Text().toStdString() + "'.");
        waveInput.Backend().WatchDevices({});
        waveInput.Backend().WatchSound({});
        return kExitFailure;
    }
    publish(false);
    const int code = QCoreApplication::exec();
    if (waveInput.Active() || watch.State() == TInputState::Waiting) {
        watch.StopCapture();
    }
    waveInput.Backend().WatchDevices({});
    waveInput.Backend().WatchSound({});
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    ::close(gSignalSocket[0]);
    ::close(gSignalSocket[1]);
    return code;
}

} // namespace orlavec
