// One paint of each control into an image, as the screen would get it: the meter and the
// countdown bars are repainted up to ten times a second while capturing.
#include "controls/ChronoBar.h"
#include "controls/VuMeter.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

using namespace orlavec;

namespace {

void BM_VuMeterPaint(benchmark::State& state) {
    TVuMeter meter;
    meter.resize(211, 21);
    meter.SetMaxValue(255);
    meter.SetMinTrig(180);
    meter.SetMaxTrig(230);
    meter.SetLedSize(3);
    QImage target(meter.size(), QImage::Format_RGB32);
    int value = 0;
    for (auto _ : state) {
        meter.SetValue(value);
        value = (value + 37) % 258;
        meter.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_VuMeterPaint);

// args: width, height (the event table's 70 × 15, and the control's default 276 × 21)
void BM_ChronoBarPaint(benchmark::State& state) {
    TChronoBar bar;
    bar.resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    bar.SetDecCount(true);
    bar.SetShowMillisec(true);
    bar.SetNegative(true);
    bar.SetDuration(30000);
    QImage target(bar.size(), QImage::Format_RGB32);
    double position = 0;
    for (auto _ : state) {
        bar.SetPosition(position);
        position = position >= 30000 ? 0 : position + 100;
        bar.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ChronoBarPaint)->Args({70, 15})->Args({276, 21});

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
