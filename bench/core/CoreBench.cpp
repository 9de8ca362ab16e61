/*
 * Measures the time of level calculation on one buffer and of a whole detector step, using buffers
 * built in memory, so no sound device is needed. The detector benchmark drives a real
 * TSignalDetector through a stub host and a hand-moved clock, so the simulated delays cost no
 * waiting. Headers point into local vectors, which must outlive them.
 */
#include "audio/CaptureFormat.h"
#include "core/MeasureLevel.h"
#include "core/PlainHost.h"
#include "core/SignalDetector.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace orlavec;

namespace {

constexpr auto kBuffer = static_cast<std::uint32_t>(kCaptureBufferBytes);

std::vector<std::uint8_t> ToneBuffer() {
    std::vector<std::uint8_t> data(kBuffer);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Bytes run from 28 to 227, so the cast never wraps: i = 5 gives 128 + 185 - 100 = 213, i
        // = 6 gives 128 + 22 - 100 = 50.
        data[i] = static_cast<std::uint8_t>(128 + (i * 37 % 200) - 100);
    }
    return data;
}

void BM_MeasureLevel(benchmark::State& state) {
    std::vector<std::uint8_t> data = ToneBuffer();
    WAVEHDR header{};
    header.lpData = data.data();
    header.dwBufferLength = kBuffer;
    const TWaveFormatBlock format = CaptureWaveFormat();
    for (auto _ : state) {
        benchmark::DoNotOptimize(MeasureLevel(format, &header, 255));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBuffer);
}
BENCHMARK(BM_MeasureLevel);

// The same 4,408 bytes as 16-bit stereo: every sample of both channels counts.
void BM_MeasureLevel16Bit(benchmark::State& state) {
    std::vector<std::uint8_t> data = ToneBuffer();
    WAVEHDR header{};
    header.lpData = data.data();
    // 4408 bytes are 1102 whole frames of 4 bytes, or 2204 samples.
    header.dwBufferLength = 4408;
    const TWaveFormatBlock format = PcmWaveFormat(44100, 2, 16);
    for (auto _ : state) {
        benchmark::DoNotOptimize(MeasureLevel(format, &header, 255));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4408);
}
BENCHMARK(BM_MeasureLevel16Bit);

// Reports the input as active from the start and starts no process, so launching a program adds
// nothing to the timing.
class TBenchHost final : public TPlainHost {
public:
    bool InputActive() const override { return true; }
    void SetInputActive(bool) override {}
    void SetInputDeviceID(int) override {}
    std::string DateTimeText() override { return "t"; }
    void AppendLog(const std::string& line) override { benchmark::DoNotOptimize(line.data()); }
    TLaunchOutcome Launch(const TLaunchRequest&) override { return {}; }
};

// One buffer through the detector plus one tick: the whole work of 100 ms of audio.
// The input alternates between loud and quiet every 30 buffers, so both states, the
// bars and the firing all take part.
void BM_DetectorPerBuffer(benchmark::State& state) {
    std::vector<std::uint8_t> loud(kBuffer, 250);
    std::vector<std::uint8_t> quiet(kBuffer, 128);
    WAVEHDR loudHeader{loud.data(), kBuffer, kBuffer, 0, 0, 0, nullptr, 0};
    WAVEHDR quietHeader{quiet.data(), kBuffer, kBuffer, 0, 0, 0, nullptr, 0};
    TManualClock clock;
    TBenchHost host;
    host.Format = CaptureWaveFormat();
    host.ButtonDown = true;
    TSignalDetector detector(host, clock);
    detector.SetDelaiHigh(100);
    detector.SetDelaiDown(2000);
    std::uint32_t n = 0;
    for (auto _ : state) {
        // Each phase lasts 30 × 100 = 3000 ms on the manual clock, longer than both delays: steps
        // 0 to 29 are quiet, 30 to 59 loud.
        detector.WaveInputWaveAudioIn((n / 30) % 2 ? &loudHeader : &quietHeader);
        clock.Advance(100);
        detector.CounterTimerOnTimer();
        ++n;
    }
}
BENCHMARK(BM_DetectorPerBuffer);

} // namespace

BENCHMARK_MAIN();
