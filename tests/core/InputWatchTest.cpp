// The input watch on a simulated clock: stalls, losses, waiting with growing intervals,
// resuming, stopping and switching.
#include "core/InputWatch.h"
#include "core/PlainHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orlavec;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The detector's host and the watch's host in one, its log lines carrying the tick count.
class TWatchTestHost final : public TPlainHost, public TInputWatchHost {
public:
    explicit TWatchTestHost(TManualClock& clock) : FClock(clock) {}

    bool InputActive() const override { return Active; }
    void SetInputActive(bool active) override {
        ++SetActiveCalls;
        if (active && !Active) { // as the component: opening an open input does nothing
            Resumed.push_back(Resuming);
        }
        Active = active && Present && OpenSucceeds;
    }
    void SetInputDeviceID(int id) override { DeviceID = id; }
    std::string DateTimeText() override { return std::to_string(FClock.GetTickCount()); }
    void AppendLog(const std::string& line) override { Log.push_back(line); }
    void AppendLogEntry(const TLogEntry& entry) override {
        Kinds.push_back(entry.Kind);
        TPlainHost::AppendLogEntry(entry);
    }
    TLaunchOutcome Launch(const TLaunchRequest& r) override {
        Launches.push_back(r.Event);
        return {};
    }

    std::string InputText() const override { return "Studio mic"; }
    bool InputPresent() override {
        Asked.push_back(FClock.GetTickCount());
        return Present;
    }
    void ShowInputProblem(TInputProblem problem) override { Problem = problem; }
    void SetResuming(bool resuming) override { Resuming = resuming; }

    // The component's input ends by itself: it closes, and the owner's handler stops.
    void EndInput(TSignalDetector& detector) {
        Active = false;
        detector.WaveInputWaveAudioIn(nullptr);
    }

    bool Active = false;
    bool Present = true;
    bool OpenSucceeds = true;
    bool Resuming = false;
    int SetActiveCalls = 0;
    int DeviceID = 99;
    TInputProblem Problem = TInputProblem::None;
    std::vector<bool> Resumed; // for each open: whether it was a resume attempt
    std::vector<std::uint32_t> Asked;
    std::vector<std::string> Log;
    std::vector<TLogKind> Kinds; // of each line
    std::vector<std::string> Launches;

private:
    TManualClock& FClock;
};

class InputWatchTest : public ::testing::Test {
protected:
    InputWatchTest()
        : Clock(0), Host(Clock), Detector(Host, Clock), Watch(Detector, Host, Host, Clock) {
        Buffer.assign(4408, 128); // silence
        Header.lpData = Buffer.data();
        Header.dwBufferLength = 4408;
        Header.dwBytesRecorded = 4408;
        Detector.SetDelaiHigh(100);
        Detector.SetDelaiDown(1000);
        Detector.SetSignalState(ssNone);
        Host.Rows[kRowDown].Program = "alarm";
    }

    // A buffer every 100 ms for the time given, with the ticks between them.
    void Deliver(std::uint32_t ms) {
        for (std::uint32_t t = 0; t < ms; t += 100) {
            Clock.Advance(100);
            Watch.BufferArrived();
            Detector.WaveInputWaveAudioIn(&Header);
            Tick();
        }
    }
    // Ticks of the 100 ms timer without any buffer.
    void Idle(std::uint32_t ms) {
        for (std::uint32_t t = 0; t < ms; t += 100) {
            Clock.Advance(100);
            Tick();
        }
    }
    void Tick() {
        Watch.CounterTimerOnTimer();
        Detector.CounterTimerOnTimer();
    }

    TManualClock Clock;
    TWatchTestHost Host;
    TSignalDetector Detector;
    TInputWatch Watch;
    std::vector<std::uint8_t> Buffer;
    WAVEHDR Header{};
};

TEST(FindInputTest, ByNameFirstElseByNumber) {
    const std::vector<std::string> names{"", "usb-mic.monitor", "alsa_input.usb-desk", "other"};
    struct TCase {
        std::string Name;
        int Number;
        int Expected;
    } cases[] = {
        {"alsa_input.usb-desk", 0, 2}, // the name wins over a number that moved
        {"alsa_input.usb-desk", -1, 2},
        {"gone", 1, -1}, // a saved name that is not there is missing, whatever the number
        {"", -1, 0},     // files without a name: the number, -1 the default input
        {"", 2, 3},
        {"", 3, -1},
        {"", -2, -1},
        {"", 2147483647, -1},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(FindInput(names, c.Name, c.Number), c.Expected) << c.Name << " " << c.Number;
    }
    // Without any device (no sound server), not even the default input is there.
    EXPECT_EQ(FindInput({""}, "", -1), -1);
}

TEST_F(InputWatchTest, AStalledInputIsReportedThenRecoversWithoutReopening) {
    Watch.StartCapture();
    Deliver(500);
    ASSERT_EQ(Watch.State(), TInputState::Capturing);
    Idle(2900);
    EXPECT_EQ(Watch.State(), TInputState::Capturing);
    Idle(100); // 3 s without a buffer
    EXPECT_EQ(Watch.State(), TInputState::Stalled);
    EXPECT_EQ(Host.Problem, TInputProblem::Stalled);
    EXPECT_EQ(Host.Meter, 0);
    Idle(5000);
    Deliver(1500); // silence again: the detector works as before
    EXPECT_EQ(Watch.State(), TInputState::Capturing);
    EXPECT_EQ(Host.Problem, TInputProblem::None);
    EXPECT_EQ(Host.SetActiveCalls, 1); // opened once, never closed
    EXPECT_THAT(Host.Log, ElementsAre("0\tSignal Start", "1200\tSignal Down", "3500\tSignal Stop",
                                      "3500\tInput stalled: Studio mic", "8600\tSignal Start",
                                      "9700\tSignal Down"));
    // Scripts reading the log as data tell a stall from any other note.
    EXPECT_THAT(Host.Kinds, ElementsAre(TLogKind::Start, TLogKind::Down, TLogKind::Stop,
                                        TLogKind::InputStalled, TLogKind::Start, TLogKind::Down));
}

TEST_F(InputWatchTest, ALostInputIsWaitedForAtGrowingIntervalsAndResumes) {
    Watch.StartCapture();
    Deliver(300);
    Host.Present = false;
    Host.EndInput(Detector);
    Watch.InputEnded();
    EXPECT_EQ(Watch.State(), TInputState::Waiting);
    EXPECT_EQ(Host.Problem, TInputProblem::Lost);
    EXPECT_TRUE(Host.ButtonDown);
    EXPECT_EQ(Host.ButtonCaption, "&Stop");
    Host.Asked.clear();
    Idle(100000);
    // 1 s, then twice as long each time, at most 30 s.
    EXPECT_THAT(Host.Asked, ElementsAre(1300, 3300, 7300, 15300, 31300, 61300, 91300));
    Host.Present = true;
    Idle(21000);
    EXPECT_EQ(Watch.State(), TInputState::Capturing);
    EXPECT_TRUE(Host.Active);
    EXPECT_EQ(Host.Problem, TInputProblem::None);
    EXPECT_EQ(Host.ButtonCaption, "&Stop");
    Deliver(1200);
    EXPECT_THAT(Host.Log,
                ElementsAre("0\tSignal Start", "300\tSignal Stop", "300\tInput lost: Studio mic",
                            "121300\tSignal Start", "122500\tSignal Down"));
    EXPECT_EQ(Host.Kinds.at(2), TLogKind::InputLost);
    EXPECT_THAT(Host.Launches, ElementsAre("Down")); // the loss itself launched nothing
    EXPECT_THAT(Host.Resumed, ElementsAre(false, true));
    EXPECT_FALSE(Host.Resuming);
}

TEST_F(InputWatchTest, AMissingInputAtStartIsWaitedForAndAChangedListIsLookedAtSoon) {
    Host.Present = false;
    Watch.StartCapture();
    EXPECT_EQ(Watch.State(), TInputState::Waiting);
    EXPECT_FALSE(Host.Active);
    Idle(500);
    Host.Present = true;
    Watch.DevicesChanged();
    Idle(100);
    EXPECT_EQ(Watch.State(), TInputState::Capturing);
    EXPECT_THAT(Host.Log, ElementsAre("0\tInput missing: Studio mic", "600\tSignal Start"));
    EXPECT_THAT(Host.Kinds, ElementsAre(TLogKind::InputMissing, TLogKind::Start));
}

TEST_F(InputWatchTest, WithoutResumingALossEndsMonitoring) {
    Watch.SetResume(false);
    Watch.StartCapture();
    Deliver(200);
    Host.EndInput(Detector);
    Watch.InputEnded();
    EXPECT_EQ(Watch.State(), TInputState::Idle);
    EXPECT_FALSE(Host.ButtonDown);
    EXPECT_EQ(Host.Problem, TInputProblem::Lost);
    Host.Asked.clear();
    Idle(60000);
    EXPECT_THAT(Host.Asked, IsEmpty());
    EXPECT_EQ(Host.SetActiveCalls, 2); // opened, and closed: never tried again
}

TEST_F(InputWatchTest, WithoutResumingAMissingInputFailsAsAnyFailedStart) {
    Watch.SetResume(false);
    Host.Present = false;
    Watch.StartCapture();
    EXPECT_EQ(Watch.State(), TInputState::Idle);
    EXPECT_EQ(Host.SetActiveCalls, 1); // the component tried, and said why
    EXPECT_THAT(Host.Log, ElementsAre("0\tSignal Start"));
}

TEST_F(InputWatchTest, TheToggleStopsTheWaiting) {
    Watch.StartCapture();
    Deliver(200);
    Host.Present = false;
    Host.EndInput(Detector);
    Watch.InputEnded();
    Watch.RecordButtonClick();
    EXPECT_EQ(Watch.State(), TInputState::Idle);
    EXPECT_FALSE(Host.ButtonDown);
    EXPECT_EQ(Host.ButtonCaption, "&Start");
    EXPECT_EQ(Host.Problem, TInputProblem::None);
    Host.Asked.clear();
    Host.Present = true;
    Idle(60000);
    EXPECT_THAT(Host.Asked, IsEmpty());
    EXPECT_FALSE(Host.Active);
    EXPECT_THAT(Host.Log,
                ElementsAre("0\tSignal Start", "200\tSignal Stop", "200\tInput lost: Studio mic"));
}

TEST_F(InputWatchTest, StoppingAStalledInputClosesItWithoutASecondStop) {
    Watch.StartCapture();
    Deliver(100);
    Idle(3000);
    ASSERT_EQ(Watch.State(), TInputState::Stalled);
    Watch.RecordButtonClick();
    EXPECT_FALSE(Host.Active);
    EXPECT_EQ(Host.ButtonCaption, "&Start");
    EXPECT_THAT(Host.Log, ElementsAre("0\tSignal Start", "1200\tSignal Down", "3100\tSignal Stop",
                                      "3100\tInput stalled: Studio mic"));
}

TEST_F(InputWatchTest, ChoosingAnotherInputMovesCaptureOrTheWaitingToIt) {
    Host.DeviceIndex = 1;
    Watch.StartCapture();
    Deliver(200);
    Host.DeviceIndex = 2;
    Watch.InputChosen();
    EXPECT_TRUE(Host.Active);
    EXPECT_EQ(Host.DeviceID, 1);
    Host.Present = false;
    Host.DeviceIndex = 3;
    Watch.InputChosen();
    EXPECT_EQ(Watch.State(), TInputState::Waiting);
    Host.Present = true;
    Host.DeviceIndex = 0;
    Watch.InputChosen();
    EXPECT_EQ(Host.DeviceID, -1);
    EXPECT_EQ(Watch.State(), TInputState::Capturing);
    Watch.StopCapture();
    Host.DeviceIndex = 1;
    Watch.InputChosen(); // not capturing: only the selection changes
    EXPECT_FALSE(Host.Active);
    EXPECT_THAT(Host.Log, ElementsAre("0\tSignal Start", "200\tSignal Stop", "200\tSignal Start",
                                      "200\tSignal Stop", "200\tInput missing: Studio mic",
                                      "200\tSignal Start", "200\tSignal Stop"));
}

TEST_F(InputWatchTest, AnInputThatIsThereButWillNotOpenIsTriedAgainQuietly) {
    Watch.StartCapture();
    Deliver(200);
    Host.OpenSucceeds = false;
    Host.EndInput(Detector);
    Watch.InputEnded();
    Idle(1000);
    EXPECT_EQ(Watch.State(), TInputState::Waiting);
    EXPECT_TRUE(Host.ButtonDown);
    Host.OpenSucceeds = true;
    Idle(2000);
    EXPECT_EQ(Watch.State(), TInputState::Capturing);
    EXPECT_THAT(Host.Resumed, ElementsAre(false, true, true));
    // The failed attempt left no line: a log of days of waiting stays short.
    EXPECT_THAT(Host.Log, ElementsAre("0\tSignal Start", "200\tSignal Stop",
                                      "200\tInput lost: Studio mic", "3200\tSignal Start"));
}

} // namespace
