// The wave input on a real PulseAudio server: the private server of the "pulse" fixture,
// whose null sink "test" is recorded through its monitor while the tests play into it.
#include "AudioTestSupport.h"
#include "PrivateServer.h"
#include "audio/pulse/PulseBackend.h"
#include "platform/MonotonicClock.h"

#include <QProcess>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace orlavec;
using namespace orlavec::test;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Ge;
using ::testing::Le;

namespace {

// A 1 kHz tone at half of full scale: it reads about 128 on the meter's scale.
std::string ToneFile(double seconds) {
    const std::string path = OutputPath("pulse-tone.wav");
    std::vector<short> samples(static_cast<std::size_t>(44100 * seconds));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] =
            static_cast<short>(std::lround(16384 * std::sin(2 * M_PI * 1000 * i / 44100.0)));
    }
    WriteWav(path, 44100, 1, SF_FORMAT_PCM_16, samples);
    return path;
}

// Plays a file into the null sink, as a separate client of the server.
class TPlayer {
public:
    void Play(const std::string& path) {
        FProcess.start("paplay", {"-d", "test", QString::fromStdString(path)});
        ASSERT_TRUE(FProcess.waitForStarted(5000));
    }
    ~TPlayer() {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }

private:
    QProcess FProcess;
};

struct TArrival {
    const WAVEHDR* Header;
    std::uint32_t Length;
    std::uint32_t Recorded;
    int Level;
    std::uint32_t Tick;
};

class PulseCaptureTest : public ::testing::Test {
protected:
    PulseCaptureTest() : Input(Backend, Errors.Report()) {
        SetUpLikeTheMainWindow(Input);
        Input.SetDeviceID(WAVE_MAPPER); // the server's default source: the sink's monitor
        Input.SetOnWaveAudioIn([this](TWaveInput* w, PWaveHdr h) {
            Arrivals.push_back({h, h->dwBufferLength, h->dwBytesRecorded,
                                MeasureLevel(w->WaveFormat, h, 255), Clock.GetTickCount()});
        });
    }
    ~PulseCaptureTest() override { Input.SetActive(false); }

    int HeaderIndex(const WAVEHDR* h) const {
        return h == &Input.Header(0) ? 0 : h == &Input.Header(1) ? 1 : -1;
    }

    TErrorLog Errors;
    TPulseBackend Backend; // PULSE_SERVER names the fixture's server
    TMonotonicClock Clock;
    TWaveInput Input;
    std::vector<TArrival> Arrivals;
};

TEST_F(PulseCaptureTest, ListsTheServersSourcesByDescription) {
    QStringList list;
    FillDeviceList(list, Backend);
    EXPECT_EQ(list.value(0), "[Wave mapper]");
    const QString description = SourceDescription("test.monitor");
    ASSERT_FALSE(description.isEmpty());
    EXPECT_THAT(list, Contains(description));
    if (ServerKind() == "pulse") {
        EXPECT_THAT(list, Contains(QString("Monitor of Null Output")));
    }
}

TEST_F(PulseCaptureTest, HandsOverFullBuffersAlternatelyWithoutBursts) {
    Input.SetActive(true);
    ASSERT_TRUE(Input.Active());
    ASSERT_TRUE(PumpUntil([&] { return Arrivals.size() >= 25; }, 10000));
    Input.SetActive(false);
    for (std::size_t i = 0; i < Arrivals.size(); ++i) {
        EXPECT_EQ(HeaderIndex(Arrivals[i].Header), static_cast<int>(i % 2));
        EXPECT_EQ(Arrivals[i].Length, 4408u);
        EXPECT_EQ(Arrivals[i].Recorded, 4408u);
    }
    // 4,408 samples are 99.95 ms: twenty buffers after the first few take about two seconds.
    // Bursts of seconds hand over many buffers at once, so the span and the median gap shrink;
    // a loaded machine only makes them longer, which the capture benchmark measures.
    const std::uint32_t span = Arrivals[24].Tick - Arrivals[4].Tick;
    EXPECT_GT(span, 1500u);
    std::vector<std::uint32_t> gaps;
    for (std::size_t i = 5; i < 25; ++i) {
        gaps.push_back(Arrivals[i].Tick - Arrivals[i - 1].Tick);
    }
    std::nth_element(gaps.begin(), gaps.begin() + 10, gaps.end());
    EXPECT_GT(gaps[10], 60u);
}

TEST_F(PulseCaptureTest, MeasureLevelSeesTheToneAndTheSilence) {
    Input.SetActive(true);
    ASSERT_TRUE(PumpUntil([&] { return Arrivals.size() >= 5; }, 5000)); // silence
    TPlayer player;
    player.Play(ToneFile(1.5));
    ASSERT_TRUE(PumpUntil(
        [&] {
            return std::count_if(Arrivals.begin(), Arrivals.end(),
                                 [](const TArrival& a) { return a.Level > 100; }) >= 5;
        },
        10000));
    Input.SetActive(false);
    std::vector<int> levels;
    for (const TArrival& a : Arrivals) {
        levels.push_back(a.Level);
    }
    // Digital silence reads exactly 0. Every sample of a buffer of the half-scale tone counts,
    // so each full buffer of it holds the tone's peak: ±16384 becomes the byte 192 or 64,
    // 64 from the centre, and 127.5 rounds to 128.
    EXPECT_THAT(std::vector<int>(levels.begin(), levels.begin() + 5), ElementsAre(0, 0, 0, 0, 0));
    const int loud = static_cast<int>(
        std::count_if(levels.begin(), levels.end(), [](int l) { return l == 128; }));
    EXPECT_GE(loud, 5);
    EXPECT_THAT(levels, Each(AllOf(Ge(0), Le(128))));
}

TEST_F(PulseCaptureTest, StoppingNeverHandsAResetBufferToTheOwner) {
    TPlayer player;
    player.Play(ToneFile(3));
    for (int round = 0; round < 3; ++round) {
        Arrivals.clear();
        Input.SetActive(true);
        ASSERT_TRUE(Input.Active());
        ASSERT_TRUE(PumpUntil([&] { return Arrivals.size() >= 3; }, 5000));
        // Stop in the middle of a buffer, with the other one partly filled.
        PumpFor(40 + 20 * round);
        Input.SetActive(false);
        const std::size_t handed = Arrivals.size();
        PumpFor(300); // the reset's notices arrive now, and must be dropped
        EXPECT_EQ(Arrivals.size(), handed);
        for (const TArrival& a : Arrivals) {
            EXPECT_EQ(a.Recorded, 4408u);
        }
    }
    EXPECT_TRUE(Errors.Messages.empty());
}

TEST_F(PulseCaptureTest, DetectorLogsStartDownHighInOrderAndNeverEarly) {
    TWaveTestHost host(Input, Clock);
    TSignalDetector detector(host, Clock);
    detector.SetDelaiHigh(500);
    detector.SetDelaiDown(1000);
    detector.SetSignalState(ssNone);
    Input.SetOnWaveAudioIn([&](TWaveInput* w, PWaveHdr h) {
        Arrivals.push_back({h, h->dwBufferLength, h->dwBytesRecorded,
                            MeasureLevel(w->WaveFormat, h, 255), Clock.GetTickCount()});
        detector.WaveInputWaveAudioIn(h);
    });
    QTimer counter;
    counter.setInterval(100);
    QObject::connect(&counter, &QTimer::timeout, [&] { detector.CounterTimerOnTimer(); });
    counter.start();
    host.DeviceIndex = 0; // "[Wave mapper]"
    detector.StartCapture();
    ASSERT_TRUE(Input.Active());
    ASSERT_TRUE(PumpUntil([&] { return host.TickOf("Signal Down") >= 0; }, 5000));
    PumpFor(300);
    TPlayer player;
    player.Play(ToneFile(2));
    ASSERT_TRUE(PumpUntil([&] { return host.TickOf("Signal High") >= 0; }, 5000));
    detector.StopCapture();
    counter.stop();

    std::vector<std::string> events;
    for (const std::string& line : host.Log) {
        events.push_back(line.substr(line.find('\t') + 1));
    }
    EXPECT_THAT(events, ElementsAre("Signal Start", "Signal Down", "Signal High", "Signal Stop"));
    // No event comes before its delay has run from the buffer that armed it; how soon after
    // is a matter of timing, which the capture benchmark measures.
    const auto firstLoud = std::find_if(Arrivals.begin(), Arrivals.end(),
                                        [](const TArrival& a) { return a.Level > 25; });
    ASSERT_NE(firstLoud, Arrivals.end());
    const long long down = host.TickOf("Signal Down") - Arrivals.front().Tick;
    const long long high = host.TickOf("Signal High") - firstLoud->Tick;
    EXPECT_GE(down, 1000);
    EXPECT_GE(high, 500);
}

TEST_F(PulseCaptureTest, DeviceNumberPastTheListIsRefused) {
    const unsigned count = Backend.GetNumDevs();
    Input.SetDeviceID(static_cast<int>(count));
    Input.SetActive(true);
    EXPECT_FALSE(Input.Active());
    EXPECT_EQ(Input.WaveIn(), 0u);
    EXPECT_THAT(Errors.Messages, ElementsAre("Could not open the input device for recording."));
}

} // namespace
