// A capture-only process: the wave input set up like the main window's, each buffer
// measured as the window does, nothing else. For measuring what capture costs.
//
//   orlavec_capture_only [seconds] [device-id]
//
// At the end it prints the buffers handed over and its own CPU time and peak RSS.
#include "audio/BackendFactory.h"
#include "audio/CaptureFormat.h"
#include "audio/WaveInput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

using namespace orlavec;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const int device = argc > 2 ? std::atoi(argv[2]) : WAVE_MAPPER;

    const auto backend = CreateCaptureBackend();
    TWaveInput input(*backend, PrintWaveError);
    input.WaveFormat = CaptureWaveFormat();
    input.SetBufferSize(kCaptureBufferBytes);
    input.SetDeviceID(device);
    long buffers = 0;
    int peak = 0;
    QElapsedTimer wall;
    qint64 firstBufferMs = -1;
    input.SetOnWaveAudioIn([&](TWaveInput* sender, PWaveHdr header) {
        if (++buffers == 1) {
            firstBufferMs = wall.elapsed();
        }
        const int level = MeasureLevel(sender->WaveFormat, header, 255);
        peak = level > peak ? level : peak;
    });

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    wall.start();
    input.SetActive(true);
    const qint64 openMs = wall.elapsed();
    if (!input.Active()) {
        return 1;
    }
    QTimer::singleShot(static_cast<int>(seconds * 1000), &app, [&] {
        input.SetActive(false);
        app.quit();
    });
    app.exec();

    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    const double cpu =
        sec(after.ru_utime) - sec(before.ru_utime) + sec(after.ru_stime) - sec(before.ru_stime);
    const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
    std::printf("capture: %.1f s, %ld buffers (%.2f per second), peak level %d; open took "
                "%lld ms, first buffer after %lld ms\n",
                elapsed, buffers, static_cast<double>(buffers) / elapsed, peak,
                static_cast<long long>(openMs), static_cast<long long>(firstBufferMs));
    std::printf("cpu: %.3f s user+system while capturing = %.3f %% of one core\n", cpu,
                100.0 * cpu / elapsed);
    std::printf("peak rss: %ld KiB\n", after.ru_maxrss);
    std::fflush(stdout);
    return 0;
}
