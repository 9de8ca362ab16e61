// How steadily live capture hands over its buffers, and how soon after their delays the
// detector's events come, on the sound server PULSE_SERVER names (the benchmark script
// starts a private one). The tests check the order and that nothing comes early; the
// timing goals live here, where a loaded machine makes a slow figure, not a failure.
//
//   orlavec_capture_timing TONE.wav
//
// Goals: 20 buffers in at most 2.6 s, a median gap of at most 140 ms between buffers,
// "Signal Down" at most 250 ms after its delay has run, "Signal High" at most 250 ms after
// its delay has run.
#include "audio/BackendFactory.h"
#include "audio/CaptureFormat.h"
#include "audio/WaveInput.h"
#include "core/PlainHost.h"
#include "core/SignalDetector.h"
#include "platform/MonotonicClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace orlavec;

namespace {

class TTimingHost final : public TPlainHost {
public:
    TTimingHost(TWaveInput& input, TTickClock& clock) : FInput(input), FClock(clock) {}

    bool InputActive() const override { return FInput.Active(); }
    void SetInputActive(bool active) override { FInput.SetActive(active); }
    void SetInputDeviceID(int deviceId) override { FInput.SetDeviceID(deviceId); }
    TWaveFormatBlock InputWaveFormat() const override { return FInput.WaveFormat; }
    std::string DateTimeText() override { return {}; }
    void AppendLog(const std::string& line) override {
        Events.emplace_back(line.substr(line.find('\t') + 1), FClock.GetTickCount());
    }
    TLaunchOutcome Launch(const TLaunchRequest&) override { return {}; }

    long long TickOf(const std::string& text) const {
        for (const auto& [event, tick] : Events) {
            if (event == text) {
                return tick;
            }
        }
        return -1;
    }

    std::vector<std::pair<std::string, std::uint32_t>> Events;

private:
    TWaveInput& FInput;
    TTickClock& FClock;
};

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

void Report(const char* what, long long value, long long goal) {
    std::printf("%-44s %6lld ms  (goal: at most %lld ms) %s\n", what, value, goal,
                value <= goal ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: orlavec_capture_timing TONE.wav\n");
        return 2;
    }
    TMonotonicClock clock;
    const auto backend = CreateCaptureBackend();
    TWaveInput input(*backend, PrintWaveError);
    input.WaveFormat = CaptureWaveFormat();
    input.SetBufferSize(kCaptureBufferBytes);
    TTimingHost host(input, clock);
    TSignalDetector detector(host, clock);
    constexpr int kDelaiHigh = 500;
    constexpr int kDelaiDown = 1000;
    detector.SetDelaiHigh(kDelaiHigh);
    detector.SetDelaiDown(kDelaiDown);
    detector.SetSignalState(ssNone);

    struct TArrival {
        std::uint32_t Tick;
        int Level;
    };
    std::vector<TArrival> arrivals;
    input.SetOnWaveAudioIn([&](TWaveInput* w, PWaveHdr h) {
        arrivals.push_back({clock.GetTickCount(), MeasureLevel(w->WaveFormat, h, 255)});
        detector.WaveInputWaveAudioIn(h);
    });
    QTimer counter;
    counter.setInterval(100);
    QObject::connect(&counter, &QTimer::timeout, [&] { detector.CounterTimerOnTimer(); });
    counter.start();
    host.DeviceIndex = 0; // the server's default source
    detector.StartCapture();
    if (!input.Active()) {
        return 1;
    }
    // Silence first: the steady delivery and "Signal Down".
    if (!PumpUntil([&] { return arrivals.size() >= 25 && host.TickOf("Signal Down") >= 0; },
                   10000)) {
        std::fprintf(stderr, "no steady capture or no Signal Down within 10 s\n");
        return 1;
    }
    QProcess player;
    player.start(QStringLiteral("paplay"),
                 {QStringLiteral("-d"), QStringLiteral("test"), QString::fromLocal8Bit(argv[1])});
    if (!player.waitForStarted(5000) ||
        !PumpUntil([&] { return host.TickOf("Signal High") >= 0; }, 10000)) {
        std::fprintf(stderr, "no Signal High within 10 s of the tone\n");
        return 1;
    }
    detector.StopCapture();
    player.kill();
    player.waitForFinished(5000);

    std::vector<long long> gaps;
    for (std::size_t i = 5; i < 25; ++i) {
        gaps.push_back(arrivals[i].Tick - arrivals[i - 1].Tick);
    }
    std::nth_element(gaps.begin(), gaps.begin() + 10, gaps.end());
    const auto firstLoud = std::find_if(arrivals.begin(), arrivals.end(), [&](const TArrival& a) {
        return a.Level > host.Threshold;
    });
    std::printf("capture timing on %s\n", qgetenv("PULSE_SERVER").constData());
    Report("20 buffers of 99.95 ms each took", arrivals[24].Tick - arrivals[4].Tick, 2600);
    Report("median gap between buffers", gaps[10], 140);
    Report("Signal Down after its delay has run",
           host.TickOf("Signal Down") - arrivals.front().Tick - kDelaiDown, 250);
    if (firstLoud != arrivals.end()) {
        Report("Signal High after its delay has run",
               host.TickOf("Signal High") - firstLoud->Tick - kDelaiHigh, 250);
    }
    return 0;
}
