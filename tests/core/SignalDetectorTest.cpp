#include "core/SignalDetector.h"
#include "core/PlainHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orlavec;
using ::testing::ElementsAre;

namespace {

// A host whose log lines carry the simulated tick count in place of the date.
class TTestHost final : public TPlainHost {
public:
    explicit TTestHost(TManualClock& clock) : FClock(clock) {}

    bool InputActive() const override { return Active; }
    void SetInputActive(bool active) override {
        ++SetActiveCalls;
        Active = active && OpenSucceeds;
    }
    void SetInputDeviceID(int id) override { DeviceID = id; }
    std::string DateTimeText() override { return std::to_string(FClock.GetTickCount()); }
    void AppendLog(const std::string& line) override { Log.push_back(line); }
    TLaunchOutcome Launch(const TLaunchRequest& r) override {
        Launches.push_back(std::string(r.Event) + ":" + r.Program + " " + r.Parameters + " @" +
                           std::to_string(r.Level) + "/" + std::to_string(r.Threshold));
        return LaunchOutcome;
    }
    void AppendLogEntry(const TLogEntry& entry) override {
        Entries.push_back(entry);
        TPlainHost::AppendLogEntry(entry);
    }

    bool Active = false;
    bool OpenSucceeds = true;
    int SetActiveCalls = 0;
    int DeviceID = 99;
    std::vector<std::string> Log;
    std::vector<std::string> Launches;
    TLaunchOutcome LaunchOutcome; // a start that fails is a fault the real launcher reports
    std::vector<TLogEntry> Entries;

private:
    TManualClock& FClock;
};

constexpr std::uint8_t kLoud = 255;  // reads 253
constexpr std::uint8_t kQuiet = 128; // digital silence: reads 0
constexpr std::uint8_t kFaint = 129; // reads 2

class DetectorTest : public ::testing::Test {
protected:
    explicit DetectorTest(std::uint32_t start = 1000) : Clock(start), Host(Clock) {
        Buffer.assign(4408, kQuiet);
        Header.lpData = Buffer.data();
        Header.dwBufferLength = 4408;
        Detector.SetDelaiHigh(100);
        Detector.SetDelaiDown(5000);
        Detector.SetSignalState(ssNone);
        Detector.StartCapture();
        Host.Log.clear();
        Start = Clock.GetTickCount();
    }

    // `ms` of input at one byte value: a buffer every 100 ms and a tick 50 ms after each.
    void Feed(std::uint8_t byte, std::uint32_t ms) {
        std::fill(Buffer.begin(), Buffer.end(), byte);
        for (std::uint32_t t = 0; t < ms; t += 100) {
            Detector.WaveInputWaveAudioIn(&Header);
            Clock.Advance(50);
            Detector.CounterTimerOnTimer();
            Clock.Advance(50);
        }
    }

    // The log with tick counts made relative to the start of the scenario.
    std::vector<std::string> Events() const {
        std::vector<std::string> out;
        for (const std::string& line : Host.Log) {
            const auto tab = line.find('\t');
            const long long at = std::stoll(line.substr(0, tab));
            out.push_back(std::to_string(static_cast<std::uint32_t>(at - Start)) + " " +
                          line.substr(tab + 1));
        }
        return out;
    }

    TManualClock Clock;
    TTestHost Host;
    TSignalDetector Detector{Host, Clock};
    std::vector<std::uint8_t> Buffer;
    WAVEHDR Header{};
    std::uint32_t Start = 0;
};

TEST_F(DetectorTest, StartLogsAndPressesTheButton) {
    EXPECT_TRUE(Host.ButtonDown);
    EXPECT_EQ(Host.ButtonCaption, "&Stop");
    EXPECT_EQ(Host.DeviceID, -1); // entry 0 of the list is the default device
    EXPECT_EQ(Detector.State(), ssNone);
}

TEST_F(DetectorTest, LevelEqualToThresholdIsDown) {
    Host.Threshold = 2;
    Feed(kFaint, 100);
    EXPECT_EQ(Host.Meter, 2);
    EXPECT_EQ(Detector.State(), ssDown);
    Host.Threshold = 1;
    Feed(kFaint, 100);
    EXPECT_EQ(Detector.State(), ssHigh);
}

TEST_F(DetectorTest, SilenceStaysDownAtThresholdZero) {
    Host.Threshold = 0;
    Feed(kQuiet, 6000);
    EXPECT_EQ(Host.Meter, 0);
    EXPECT_EQ(Detector.State(), ssDown);
    EXPECT_THAT(Events(), ElementsAre("5050 Signal Down"));
}

TEST_F(DetectorTest, ThresholdAtMaximumSetsNothingButPendingDeadlineFires) {
    Feed(kQuiet, 100); // Down pending, fires 5000 ms after this buffer
    Host.Threshold = 255;
    Feed(kLoud, 6000);
    EXPECT_EQ(Detector.State(), ssDown);
    EXPECT_EQ(Host.Meter, 253);
    EXPECT_THAT(Events(), ElementsAre("5050 Signal Down"));
}

TEST_F(DetectorTest, ShortHighDelayLongDownDelayWithAPauseInTheSound) {
    Feed(kQuiet, 6000);
    Feed(kLoud, 2000);
    // A 3 s pause logs nothing; row 1's bar counts it down.
    Feed(kQuiet, 3000);
    TCountdownBar& downBar = *Host.RowBar(kRowDown);
    EXPECT_EQ(downBar.Position(), 2950); // 50 ms after the last quiet buffer
    EXPECT_EQ(downBar.Duration(), 5000);
    EXPECT_EQ(downBar.ProgressColor(), clGreen); // only a Duration above 5000 is cut
    Feed(kLoud, 100);
    EXPECT_EQ(downBar.Position(), 0); // reset by the next loud buffer
    EXPECT_THAT(Events(), ElementsAre("5050 Signal Down", "6150 Signal High"));
    EXPECT_EQ(Host.Rows[kRowHigh].Image, kImageHighFired);
    EXPECT_EQ(Host.Rows[kRowDown].Image, kNoImage);
    EXPECT_EQ(Host.StateIcon, 1);
}

TEST_F(DetectorTest, AFlipBeforeTheDeadlineReArmsIt) {
    Feed(kQuiet, 4500);
    Feed(kLoud, 100);
    Feed(kQuiet, 4900);
    EXPECT_TRUE(Host.Log.empty());
    Feed(kQuiet, 200);
    EXPECT_THAT(Events(), ElementsAre("9650 Signal Down"));
}

TEST_F(DetectorTest, NoSecondHighAfterAShortDown) {
    Feed(kLoud, 500);
    Feed(kQuiet, 2000);
    Feed(kLoud, 2000);
    EXPECT_THAT(Events(), ElementsAre("150 Signal High"));
    EXPECT_EQ(Detector.State(), ssHigh);
    Feed(kQuiet, 5200);
    Feed(kLoud, 300);
    EXPECT_THAT(Events(), ElementsAre("150 Signal High", "9550 Signal Down", "9850 Signal High"));
}

TEST_F(DetectorTest, StoppingResetsRowsAndTray) {
    Feed(kLoud, 500);
    ASSERT_EQ(Host.StateIcon, 1);
    Detector.RecordButtonClick();
    EXPECT_FALSE(Host.Active);
    EXPECT_EQ(Detector.State(), ssNone);
    EXPECT_EQ(Detector.Deadline(), 0);
    EXPECT_EQ(Host.Meter, 0);
    EXPECT_EQ(Host.Rows[kRowHigh].Image, kImageIdle);
    EXPECT_EQ(Host.Rows[kRowDown].Image, kImageIdle);
    EXPECT_EQ(Host.StateIcon, 0);
    EXPECT_EQ(Host.ButtonCaption, "&Start");
    EXPECT_FALSE(Host.ButtonDown);
    // After a restart the first event can be either.
    Detector.RecordButtonClick();
    Feed(kQuiet, 5200);
    EXPECT_THAT(Events(), ElementsAre("150 Signal High", "500 Signal Stop", "500 Signal Start",
                                      "5550 Signal Down"));
}

// Whether a tick within so many milliseconds would fire an event: never without a pending
// one, and never again for one that has fired.
TEST_F(DetectorTest, TellsWhetherAnEventIsDueWithin) {
    EXPECT_FALSE(Detector.EventDueWithin(1000000)); // no state yet
    Detector.WaveInputWaveAudioIn(&Header);         // quiet: Down, due in 5000 ms
    EXPECT_TRUE(Detector.EventDueWithin(5001));
    EXPECT_FALSE(Detector.EventDueWithin(5000));
    Clock.Advance(4900);
    EXPECT_TRUE(Detector.EventDueWithin(101));
    EXPECT_FALSE(Detector.EventDueWithin(100));
    Clock.Advance(200); // past it, not yet ticked
    EXPECT_TRUE(Detector.EventDueWithin(0));
    Detector.CounterTimerOnTimer();
    ASSERT_THAT(Events(), ElementsAre("5100 Signal Down"));
    EXPECT_FALSE(Detector.EventDueWithin(1000000));
    Feed(kLoud, 100); // High, due 100 ms after the buffer: now
    EXPECT_TRUE(Detector.EventDueWithin(1));
    EXPECT_FALSE(Detector.EventDueWithin(0));
}

TEST_F(DetectorTest, LaunchesOnlyWhenTheRowHasAProgram) {
    Host.Rows[kRowDown].Program = "/bin/true";
    Host.Rows[kRowDown].Parameters = "a \"b c\"";
    Feed(kLoud, 500);
    Feed(kQuiet, 5200);
    EXPECT_THAT(Events(), ElementsAre("150 Signal High", "5550 Signal Down"));
    EXPECT_THAT(Host.Launches, ElementsAre("Down:/bin/true a \"b c\" @0/25"));
    EXPECT_EQ(Host.StateIcon, 2);
}

TEST_F(DetectorTest, AProgramThatDoesNotStartIsLoggedRightAfterItsEvent) {
    Host.Rows[kRowHigh].Program = "/no/such/alarm";
    Host.LaunchOutcome = {false, "no such file"};
    Host.Entries.clear();
    Feed(kLoud, 500);
    Feed(kQuiet, 5200);
    EXPECT_THAT(Events(),
                ElementsAre("150 Signal High", "150 Not started: /no/such/alarm: no such file",
                            "5550 Signal Down"));
    // The event counts as fired all the same: no second High, and Down follows.
    EXPECT_EQ(Host.StateIcon, 2);
    ASSERT_EQ(Host.Entries.size(), 3u);
    const TLogEntry& failed = Host.Entries[1];
    EXPECT_EQ(failed.Kind, TLogKind::NotStarted);
    EXPECT_EQ(failed.Program, "/no/such/alarm");
    EXPECT_EQ(failed.Reason, "no such file");
    EXPECT_EQ(failed.Level, 253);
    EXPECT_EQ(failed.Threshold, 25);
    EXPECT_EQ(Host.Entries[0].Kind, TLogKind::High);
    EXPECT_EQ(Host.Entries[0].Level, 253);
    EXPECT_EQ(Host.Entries[2].Kind, TLogKind::Down);
    EXPECT_EQ(Host.Entries[2].Level, 0);
}

TEST_F(DetectorTest, SixtySecondBarGoesGreenOliveRed) {
    Detector.SetDelaiHigh(60000);
    Feed(kLoud, 100);
    TCountdownBar& bar = *Host.RowBar(kRowHigh);
    EXPECT_EQ(bar.Duration(), 60000);
    EXPECT_EQ(bar.ProgressColor(), clGreen);
    Feed(kLoud, 49900); // 50 ms after the 500th buffer: 10,050 ms left
    EXPECT_EQ(bar.ProgressColor(), clGreen);
    EXPECT_EQ(bar.Position(), 60000 - 10050);
    Feed(kLoud, 100); // 9,950 ms left
    EXPECT_EQ(bar.ProgressColor(), clOlive);
    EXPECT_EQ(bar.Duration(), 10000);
    EXPECT_EQ(bar.Position(), 50);
    Feed(kLoud, 5000); // 4,950 ms left
    EXPECT_EQ(bar.ProgressColor(), clRed);
    EXPECT_EQ(bar.Duration(), 5000);
    EXPECT_EQ(bar.Position(), 50);
    Feed(kLoud, 5100); // fired at 60,050 ms, one more tick at 60,150
    EXPECT_THAT(Events(), ElementsAre("60050 Signal High"));
    // The tick after the firing cut the reset bar to 5000 and red with Position 0.
    EXPECT_EQ(bar.Duration(), 5000);
    EXPECT_EQ(bar.ProgressColor(), clRed);
    EXPECT_EQ(bar.Position(), 0);
}

TEST_F(DetectorTest, FiringResetsTheBarToGreenAndTheFullDelay) {
    Detector.SetDelaiHigh(60000);
    Feed(kLoud, 60000);
    Detector.WaveInputWaveAudioIn(&Header);
    Clock.Advance(50);
    Detector.CounterTimerOnTimer(); // this tick fires
    TCountdownBar& bar = *Host.RowBar(kRowHigh);
    EXPECT_THAT(Events(), ElementsAre("60050 Signal High"));
    EXPECT_EQ(bar.Duration(), 60000);
    EXPECT_EQ(bar.ProgressColor(), clGreen);
    EXPECT_EQ(bar.Position(), 0);
}

TEST_F(DetectorTest, BufferWhileInactiveStopsWithoutMeasuring) {
    Feed(kLoud, 200);
    Host.Active = false; // the input went away
    Feed(kQuiet, 100);
    EXPECT_EQ(Host.Meter, 0);
    EXPECT_EQ(Detector.State(), ssNone);
    EXPECT_THAT(Events(), ElementsAre("150 Signal High", "200 Signal Stop"));
}

TEST(DetectorStart, AFailedOpenStillLogsStartAndLeavesTheDetectorIdle) {
    TManualClock clock;
    TTestHost host(clock);
    host.OpenSucceeds = false;
    host.DeviceIndex = 3;
    host.ButtonDown = true; // the click pressed the toggle
    TSignalDetector detector(host, clock);
    detector.RecordButtonClick();
    EXPECT_EQ(host.DeviceID, 2);
    EXPECT_FALSE(host.ButtonDown);
    EXPECT_EQ(host.ButtonCaption, "&Start");
    EXPECT_EQ(detector.State(), ssNone);
    ASSERT_EQ(host.Log.size(), 1u);
    EXPECT_EQ(host.Log[0], "0\tSignal Start");
}

TEST(DetectorDelay, UnparsableOrNegativeDelayFiresAtTheFirstTickAfterEntering) {
    for (double delay : {0.0, -3000.0}) {
        TManualClock clock(500);
        TTestHost host(clock);
        TSignalDetector detector(host, clock);
        detector.SetDelaiDown(delay);
        detector.StartCapture();
        std::vector<std::uint8_t> quiet(4408, kQuiet);
        WAVEHDR h{quiet.data(), 4408, 0, 0, 0, 0, nullptr, 0};
        detector.WaveInputWaveAudioIn(&h);
        detector.CounterTimerOnTimer(); // same millisecond: not yet when the delay is 0
        clock.Advance(1);
        detector.CounterTimerOnTimer();
        if (delay == 0) {
            EXPECT_EQ(host.Log.back(), "501\tSignal Down");
        } else {
            EXPECT_EQ(host.Log.back(), "500\tSignal Down");
        }
    }
}

class WrapTest : public DetectorTest, public ::testing::WithParamInterface<std::uint32_t> {
protected:
    WrapTest() : DetectorTest(GetParam()) {}
};

TEST_P(WrapTest, DeadlinesAcrossTheCounterWrapFireOnTime) {
    Feed(kQuiet, 6000);
    Feed(kLoud, 500);
    EXPECT_THAT(Events(), ElementsAre("5050 Signal Down", "6150 Signal High"));
}

INSTANTIATE_TEST_SUITE_P(Edges, WrapTest,
                         ::testing::Values(0x7FFFFFFFu - 3000, 0xFFFFFFFFu - 3000,
                                           0xFFFFFFFFu - 6050));

} // namespace
