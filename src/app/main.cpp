// Until the window lands, the program shows its work on the console: it runs the detector
// over a generated signal (silence, a tone, a short pause, the tone again, then silence),
// in simulated time, and prints each log line with the audio time at its head.
#include "PlainHost.h"
#include "SignalDetector.h"
#include "TimeSpan.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace orlavec;

class TDemoHost final : public TPlainHost {
public:
    explicit TDemoHost(TManualClock& clock) : FClock(clock) {}
    bool InputActive() const override { return FActive; }
    void SetInputActive(bool active) override { FActive = active; }
    void SetInputDeviceID(int) override {}
    std::string DateTimeText() override {
        const std::uint32_t ms = FClock.GetTickCount();
        char text[32];
        std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", ms / 3600000, ms / 60000 % 60,
                      ms / 1000 % 60, ms % 1000);
        return text;
    }
    void AppendLog(const std::string& line) override { std::printf("%s\n", line.c_str()); }
    void Launch(const TLaunchRequest& request) override {
        std::printf("             (would launch %s %s)\n", request.Program.c_str(),
                    request.Parameters.c_str());
    }

private:
    TManualClock& FClock;
    bool FActive = false;
};

} // namespace

int main() {
    constexpr int kBufferBytes = 4408;
    constexpr int kRate = 44100;
    TManualClock clock;
    TDemoHost host(clock);
    host.Rows[kRowHigh].Program = "recorder";
    host.Rows[kRowHigh].Parameters = "--start";
    host.Rows[kRowDown].Program = "recorder";
    host.Rows[kRowDown].Parameters = "--stop";
    TSignalDetector detector(host, clock);
    detector.SetDelaiHigh(ParseTimeSpan("00h00m00s100ms"));
    detector.SetDelaiDown(ParseTimeSpan("00h00m05s000ms"));
    detector.SetSignalState(ssNone);
    detector.StartCapture();

    // Seconds of tone (true) or silence (false).
    const std::vector<std::pair<bool, double>> script = {
        {false, 7}, {true, 4}, {false, 3}, {true, 5}, {false, 8}};
    std::vector<std::uint8_t> buffer(kBufferBytes);
    WAVEHDR header{};
    header.lpData = buffer.data();
    header.dwBufferLength = kBufferBytes;
    long long sample = 0;
    std::uint32_t nextTick = 100;
    for (const auto& [tone, seconds] : script) {
        const auto end = sample + static_cast<long long>(seconds * kRate);
        while (sample < end) {
            for (int i = 0; i < kBufferBytes; ++i, ++sample) {
                const double v = tone ? 100 * std::sin(2 * M_PI * 440 * sample / kRate) : 0;
                buffer[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(128 + v);
            }
            const auto bufferEnd = static_cast<std::uint32_t>(sample * 1000 / kRate);
            while (nextTick <= bufferEnd) {
                clock.Set(nextTick);
                detector.CounterTimerOnTimer();
                nextTick += 100;
            }
            clock.Set(bufferEnd);
            detector.WaveInputWaveAudioIn(&header);
        }
    }
    detector.StopCapture();
    return 0;
}
