// A changing audio world on a real server of the test's own (PulseAudio or PipeWire, as this
// build of the tests says): whole names, inputs known by name, the list following the server,
// switching, and capture that resumes by itself after the input or the server was lost.
#include "AudioTestSupport.h"
#include "PrivateServer.h"
#include "audio/pulse/PulseBackend.h"
#include "core/InputWatch.h"
#include "platform/MonotonicClock.h"

#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace orlavec;
using namespace orlavec::test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// The inputs' stable names, in list order (position 0, the default input, has none).
std::vector<std::string> InputNames(TCaptureBackend& backend) {
    std::vector<std::string> names;
    for (const TInputEntry& entry : ListInputs(backend)) {
        names.push_back(entry.Name);
    }
    return names;
}

// A null sink with its own description; its monitor "<name>.monitor" is an input.
QStringList NullSink(const QString& name, const QString& description) {
    // Each element is one command-line argument for pactl. The description goes in unquoted and
    // the server splits module arguments at spaces, so it must hold none; that is why the tests
    // below join words with hyphens.
    return {"load-module", "module-null-sink", "sink_name=" + name,
            "rate=44100",  "channels=1",       "sink_properties=device.description=" + description};
}

// Gives each test a started server and a backend connected to it. The backend is made after the
// server is up, and TearDown drops it first, while Server and the error log still exist.
class TestServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Server.Script("start"));
        Backend = std::make_unique<TPulseBackend>(Server.Server());
    }
    void TearDown() override { Backend.reset(); }

    TPrivateServer Server;
    std::unique_ptr<TPulseBackend> Backend;
    TErrorLog Errors;
};

using NamesTest = TestServer;

TEST_F(NamesTest, TwoSourcesSharingALongPrefixKeepTheirWholeNames) {
    const QString left = "Studio-Desk-Microphone-Input-Channel-Left";
    const QString right = "Studio-Desk-Microphone-Input-Channel-Right";
    ASSERT_TRUE(Server.Pactl(NullSink("left", left)));
    ASSERT_TRUE(Server.Pactl(NullSink("right", right)));
    QStringList list;
    FillDeviceList(list, *Backend);
    // Counts the list entries that contain the whole description, whatever text stands around it.
    // The two descriptions share their first 37 characters, so names cut off within that prefix
    // would give 0 for both instead of 1.
    const auto shown = [&](const QString& description) {
        return std::count_if(list.begin(), list.end(),
                             [&](const QString& text) { return text.contains(description); });
    };
    EXPECT_EQ(shown(left), 1) << list.join(" | ").toStdString();
    EXPECT_EQ(shown(right), 1) << list.join(" | ").toStdString();
    EXPECT_THAT(InputNames(*Backend), Contains("left.monitor"));
    EXPECT_THAT(InputNames(*Backend), Contains("right.monitor"));
}

TEST_F(NamesTest, ASavedInputIsFoundByNameAfterAnotherComesInFrontOfIt) {
    QString module;
    ASSERT_TRUE(Server.Pactl(NullSink("desk", "Desk"), &module));
    // The list follows the server's events, which come a moment after pactl returns.
    const auto listed = [&](std::vector<std::string>& names, std::vector<std::string> wanted) {
        // Reads the list again on every turn of the event loop until every wanted name is in it.
        // `names` is the caller's vector, so on success it holds the very list that passed the
        // check and positions can be taken from it.
        return PumpUntil(
            [&] {
                names = InputNames(*Backend);
                return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& name) {
                    return std::find(names.begin(), names.end(), name) != names.end();
                });
            },
            10000);
    };
    std::vector<std::string> before;
    ASSERT_TRUE(listed(before, {"desk.monitor"}));
    // A name that is not found gives before.size() here, which the next assertion rejects.
    const auto saved = std::find(before.begin(), before.end(), "desk.monitor") - before.begin();
    ASSERT_LT(saved, static_cast<long>(before.size()));
    // Position 0 is the default input, so device numbers run one behind list positions: an input
    // at position 1 has number 0, and -1 means the default.
    const int savedNumber = static_cast<int>(saved) - 1; // what an older file would hold
    // The desk goes away and comes back after a new source, which now sorts before it.
    ASSERT_TRUE(Server.Pactl({"unload-module", module.trimmed()}));
    ASSERT_TRUE(Server.Pactl(NullSink("usb", "USB")));
    ASSERT_TRUE(Server.Pactl(NullSink("desk", "Desk")));
    std::vector<std::string> after;
    ASSERT_TRUE(listed(after, {"usb.monitor", "desk.monitor"}));
    // The old number is passed along with the name, and the name has to win: the number now
    // belongs to another input, as the check on after.at(savedNumber + 1) shows.
    const int position = FindInput(after, "desk.monitor", savedNumber);
    ASSERT_GT(position, 0);
    EXPECT_NE(after.at(static_cast<std::size_t>(savedNumber + 1)), "desk.monitor");

    TWaveInput input(*Backend, Errors.Report());
    SetUpLikeTheMainWindow(input);
    input.SetDeviceID(position - 1);
    input.SetActive(true);
    ASSERT_TRUE(input.Active());
    EXPECT_THAT(Server.RecordedSources(), ElementsAre("desk.monitor"));
    input.SetActive(false);
    EXPECT_THAT(Errors.Messages, IsEmpty());
}

TEST_F(NamesTest, TheListFollowsTheServer) {
    int changes = 0;
    Backend->WatchDevices([&] { ++changes; });
    ASSERT_THAT(InputNames(*Backend), Not(Contains("plugged.monitor")));
    ASSERT_TRUE(Server.Pactl(NullSink("plugged", "Plugged")));
    // The callback is the only thing waited for; the list is read straight after it. So the
    // backend must have taken in the change by the time it notifies.
    ASSERT_TRUE(PumpUntil([&] { return changes > 0; }, 10000));
    EXPECT_THAT(InputNames(*Backend), Contains("plugged.monitor"));
    // Back to zero, so that the next wait can end only on a notification that comes after the
    // plugging in.
    changes = 0;
    ASSERT_TRUE(Server.Pactl({"unload-module", "module-null-sink"}));
    ASSERT_TRUE(PumpUntil([&] { return changes > 0; }, 10000));
    EXPECT_THAT(InputNames(*Backend), Not(Contains("plugged.monitor")));
    // The callback holds a reference to the local `changes`, while the backend lives on until
    // TearDown, so it has to be taken out before this function returns.
    Backend->WatchDevices({});
}

// The detector and the input watch on a real component, the chosen input known by name.
class TWatchedHost final : public TPlainHost, public TInputWatchHost {
public:
    TWatchedHost(TWaveInput& input, TTickClock& clock) : FInput(input), FClock(clock) {}

    bool InputActive() const override { return FInput.Active(); }
    void SetInputActive(bool active) override { FInput.SetActive(active); }
    void SetInputDeviceID(int deviceId) override { FInput.SetDeviceID(deviceId); }
    TWaveFormatBlock InputWaveFormat() const override { return FInput.WaveFormat; }
    std::string DateTimeText() override { return std::to_string(FClock.GetTickCount()); }
    void AppendLog(const std::string& line) override {
        // Drops the time and the tab, so that logs can be compared exactly: "1234\tSignal Down"
        // becomes "Signal Down". A line without a tab stays whole, because npos + 1 is 0.
        Log.push_back(line.substr(line.find('\t') + 1));
    }
    TLaunchOutcome Launch(const TLaunchRequest& request) override {
        // Only notes the event and starts no process, so the program name in a row need not exist.
        Launches.push_back(request.Event);
        return {};
    }

    std::string InputText() const override { return Chosen.empty() ? "[Wave mapper]" : Chosen; }
    bool InputPresent() override {
        // Lists the inputs anew at each call, because positions shift as sources come and go, and
        // stores the result in DeviceIndex. Position 0, the default input, counts as present; only
        // a negative result means absent.
        DeviceIndex = FindInput(InputNames(FInput.Backend()), Chosen, -1);
        return DeviceIndex >= 0;
    }
    void ShowInputProblem(TInputProblem problem) override { Problem = problem; }
    void SetResuming(bool) override {}

    // The position of the first log line with the text at or after `from`, or -1.
    int Find(const std::string& text, std::size_t from = 0) const {
        // `from` is clamped to the log's size, so a start past the end finds nothing instead of
        // running out of range. The result counts from the start of the log, not from `from`: with
        // from = 3, a match in the fifth line gives 4.
        const auto it =
            std::find(Log.begin() + static_cast<long>(std::min(from, Log.size())), Log.end(), text);
        return it == Log.end() ? -1 : static_cast<int>(it - Log.begin());
    }

    std::string Chosen; // the stable name; empty: the default input
    std::vector<std::string> Log;
    std::vector<std::string> Launches;
    TInputProblem Problem = TInputProblem::None;

private:
    TWaveInput& FInput;
    TTickClock& FClock;
};

// Joins the whole chain on a real server: buffers go from the input to the watch and the detector,
// losses and device changes go to the watch, and a timer drives both. The objects hold references
// to those made before them, so they are built in this order and destroyed in reverse.
class WatchedCapture : public TestServer {
protected:
    void SetUp() override {
        TestServer::SetUp();
        Input = std::make_unique<TWaveInput>(*Backend, Errors.Report());
        SetUpLikeTheMainWindow(*Input);
        Host = std::make_unique<TWatchedHost>(*Input, Clock);
        Detector = std::make_unique<TSignalDetector>(*Host, Clock);
        // The host is passed twice because it serves both as the detector's host and as the
        // watch's.
        Watch = std::make_unique<TInputWatch>(*Detector, *Host, *Host, Clock);
        Detector->SetDelaiHigh(100);
        Detector->SetDelaiDown(500);
        Detector->SetSignalState(ssNone);
        // Gives the Down event something to launch, so that Launches shows how often it fired.
        Host->Rows[kRowDown].Program = "alarm";
        Input->SetOnWaveAudioIn([this](TWaveInput* w, PWaveHdr h) {
            // A buffer handed over while the input is not active does not count as an arrival for
            // the watch; the detector still gets every buffer.
            if (w->Active()) {
                Watch->BufferArrived();
            }
            Detector->WaveInputWaveAudioIn(h);
        });
        Input->SetOnInputEnded([this](TWaveInput*, const QString&) { Watch->InputEnded(); });
        Backend->WatchDevices([this] { Watch->DevicesChanged(); });
        Counter.setInterval(100);
        QObject::connect(&Counter, &QTimer::timeout, [this] {
            Watch->CounterTimerOnTimer();
            Detector->CounterTimerOnTimer();
        });
        Counter.start();
    }
    void TearDown() override {
        // The timer and the device callback both reach Watch through `this`, so they are silenced
        // before anything is destroyed. Capture is then stopped while the watch, the detector and
        // the host are still there.
        Counter.stop();
        Backend->WatchDevices({});
        Watch->StopCapture();
        Watch.reset();
        Detector.reset();
        Host.reset();
        Input.reset();
        // Comes last, because it destroys the backend that Input refers to.
        TestServer::TearDown();
    }
    // Waits for a log line at or after `from`; returns its position, or -1 at the bound.
    int WaitFor(const std::string& text, std::size_t from, int timeoutMs) {
        // The result can be ignored: the search below gives the position, or -1 if the time ran
        // out.
        PumpUntil([&] { return Host->Find(text, from) >= 0; }, timeoutMs);
        return Host->Find(text, from);
    }

    TMonotonicClock Clock;
    std::unique_ptr<TWaveInput> Input;
    std::unique_ptr<TWatchedHost> Host;
    std::unique_ptr<TSignalDetector> Detector;
    std::unique_ptr<TInputWatch> Watch;
    QTimer Counter;
};

struct TBreakCase {
    const char* Name;
    const char* Chosen; // the stable name of the input, or "" for the default input
    // Plain function pointers, which lambdas without captures convert to; both return whether the
    // step on the server succeeded.
    bool (*Break)(const TPrivateServer&);
    bool (*Repair)(const TPrivateServer&);
    TInputProblem Problem; // how the loss is reported
};

// Shows the case by name in test output, where GoogleTest would otherwise print the bytes of the
// struct.
void PrintTo(const TBreakCase& c, std::ostream* os) {
    *os << c.Name;
}

// The parameter comes in through WithParamInterface because WatchedCapture already derives from
// ::testing::Test, which TestWithParam would bring in a second time.
class ResumeTest : public WatchedCapture, public ::testing::WithParamInterface<TBreakCase> {};

TEST_P(ResumeTest, TheLossIsLoggedAndCaptureResumesWithTheDetectorWorking) {
    const TBreakCase& c = GetParam();
    Host->Chosen = c.Chosen;
    Watch->StartCapture();
    ASSERT_TRUE(Input->Active());
    ASSERT_GE(WaitFor("Signal Down", 0, 10000), 0); // silence: the detector works

    ASSERT_TRUE(c.Break(Server));
    // InputText() gives the chosen name, or "[Wave mapper]" where the case leaves it empty, so the
    // expected line ends in ": test.monitor" or ": [Wave mapper]".
    const std::string reported =
        std::string(InputProblemText(c.Problem)) + ": " + Host->InputText();
    const int lost = WaitFor(reported, 0, 15000);
    // At least 1, not 0, so that the line before it can be read: the stop has to be logged
    // directly ahead of the reason.
    ASSERT_GE(lost, 1) << testing::PrintToString(Host->Log);
    EXPECT_EQ(Host->Log.at(static_cast<std::size_t>(lost) - 1), "Signal Stop");
    EXPECT_EQ(Host->Problem, c.Problem);

    ASSERT_TRUE(c.Repair(Server));
    // The search starts at the loss because the log already holds a "Signal Start" at 0. In a good
    // run the loss is at 3, the new start at 4 and the second "Signal Down" at 5.
    const int resumed = WaitFor("Signal Start", static_cast<std::size_t>(lost), 45000);
    ASSERT_GT(resumed, lost) << testing::PrintToString(Host->Log);
    EXPECT_GT(WaitFor("Signal Down", static_cast<std::size_t>(resumed), 10000), resumed);
    EXPECT_EQ(Host->Problem, TInputProblem::None);
    // Compares the whole log, so a loss reported twice or an extra start while capture is resuming
    // fails the test too.
    EXPECT_EQ(Host->Log, (std::vector<std::string>{"Signal Start", "Signal Down", "Signal Stop",
                                                   reported, "Signal Start", "Signal Down"}));
    // Only the two Down events launched anything; the loss launched nothing.
    EXPECT_THAT(Host->Launches, ElementsAre("Down", "Down"));
    EXPECT_THAT(Errors.Messages, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ResumeTest,
    ::testing::Values(
        TBreakCase{"SourceRemovedAndAddedAgain", "test.monitor",
                   [](const TPrivateServer& s) {
                       // Unloads by module name, which needs no index and takes away every null
                       // sink on the server.
                       return s.Pactl({"unload-module", "module-null-sink"});
                   },
                   [](const TPrivateServer& s) { return s.Pactl(NullSink("test", "Test")); },
                   TInputProblem::Lost},
        TBreakCase{"ServerKilledAndStartedAgain", "",
                   [](const TPrivateServer& s) { return s.Script("kill"); },
                   [](const TPrivateServer& s) { return s.Script("start"); }, TInputProblem::Lost},
        TBreakCase{"NoSoundFlowsForAWhile", "test.monitor",
                   [](const TPrivateServer& s) { return s.Script("stall"); },
                   [](const TPrivateServer& s) { return s.Script("flow"); },
                   TInputProblem::Stalled}),
    [](const auto& info) { return std::string(info.param.Name); });

using SwitchTest = WatchedCapture;

TEST_F(SwitchTest, ChoosingAnotherInputWhileCapturingCapturesFromIt) {
    ASSERT_TRUE(Server.Pactl(NullSink("other", "Other")));
    Host->Chosen = "test.monitor";
    Watch->StartCapture();
    ASSERT_TRUE(Input->Active());
    EXPECT_THAT(Server.RecordedSources(), ElementsAre("test.monitor"));
    Host->Chosen = "other.monitor";
    Watch->InputChosen();
    // Checked without running the event loop in the test first: InputChosen() has to finish the
    // switch before it returns.
    ASSERT_TRUE(Input->Active());
    EXPECT_THAT(Server.RecordedSources(), ElementsAre("other.monitor"));
    ASSERT_GE(WaitFor("Signal Down", 0, 10000), 0);
    // A switch made by choice logs a stop and a start but no problem line, and the single "Signal
    // Down" belongs to the second input.
    EXPECT_EQ(Host->Log, (std::vector<std::string>{"Signal Start", "Signal Stop", "Signal Start",
                                                   "Signal Down"}));
}

} // namespace
