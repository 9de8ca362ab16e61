// Input lost on a real server: the server is killed, or the source is unplugged (its module
// unloaded), while capturing. Each test has a private server of its own to break.
#include "AudioTestSupport.h"
#include "PrivateServer.h"
#include "audio/pulse/PulseBackend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace orlavec;
using namespace orlavec::test;
using ::testing::ElementsAre;

namespace {

// The list position of the null sink's monitor.
int MonitorPosition(TCaptureBackend& backend) {
    // Positions run one ahead of device IDs: a source at position 1 has ID 0, which is why one is
    // taken off before SetDeviceID is called further down.
    const std::vector<TInputEntry> inputs = ListInputs(backend);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i].Name == "test.monitor") {
            return static_cast<int>(i);
        }
    }
    // -1 cannot pass the callers' check for a position above 0, so a missing monitor stops the
    // test before an open is tried.
    return -1;
}

struct TLossCase {
    const char* Name;
    bool ChosenSource; // the sink's monitor chosen from the list, rather than the default
    // Both steps are plain function pointers, so the lambdas in the table may capture nothing; the
    // server to act on comes in as the argument. A false result stops the test.
    bool (*Break)(const TPrivateServer&);
    bool (*Repair)(const TPrivateServer&);
};

void PrintTo(const TLossCase& c, std::ostream* os) {
    *os << c.Name;
}

class PulseLostTest : public ::testing::TestWithParam<TLossCase> {};

TEST_P(PulseLostTest, EndsClosedLogsSignalStopAndCanStartAgain) {
    TPrivateServer server;
    ASSERT_TRUE(server.Script("start"));
    TErrorLog errors;
    TPulseBackend backend(server.Server());
    TWaveInput input(backend, errors.Report());
    SetUpLikeTheMainWindow(input);
    TManualClock clock(1000);
    TWaveTestHost host(input, clock);
    TSignalDetector detector(host, clock);
    detector.SetSignalState(ssNone);
    int buffers = 0;
    input.SetOnWaveAudioIn([&](TWaveInput*, PWaveHdr h) {
        ++buffers;
        // The clock moves before the detector sees the buffer: the first is handled at 1100, the
        // second at 1200. An entry at 1000 can therefore only come from before the first buffer.
        clock.Advance(100);
        detector.WaveInputWaveAudioIn(h);
    });
    if (GetParam().ChosenSource) {
        host.DeviceIndex = MonitorPosition(backend);
        ASSERT_GT(host.DeviceIndex, 0);
    }
    detector.StartCapture();
    ASSERT_TRUE(input.Active());
    // Bounds are generous: a freshly started PipeWire on a loaded machine may take seconds to
    // deliver its first buffers; only their arrival is checked.
    ASSERT_TRUE(PumpUntil([&] { return buffers >= 3; }, 20000));

    ASSERT_TRUE(GetParam().Break(server));
    ASSERT_TRUE(PumpUntil([&] { return !input.Active(); }, 10000));
    // Leaves time for a second notice or message to turn up, which the check for exactly one
    // message would then catch.
    PumpFor(200);
    EXPECT_EQ(input.WaveIn(), 0u);
    ASSERT_FALSE(host.Log.empty());
    EXPECT_EQ(host.Log.front(), "1000\tSignal Start");
    // The time of the stop depends on how many buffers arrived, 100 for each, and that varies from
    // run to run, so only the text after the tab is compared.
    EXPECT_EQ(host.Log.back().substr(host.Log.back().find('\t') + 1), "Signal Stop");
    EXPECT_EQ(host.ButtonCaption, "&Start");
    EXPECT_THAT(errors.Messages, ElementsAre("The input device was lost; recording stopped."));

    ASSERT_TRUE(GetParam().Repair(server));
    buffers = 0;
    detector.StartCapture();
    ASSERT_TRUE(input.Active());
    EXPECT_TRUE(PumpUntil([&] { return buffers >= 3; }, 20000));
    detector.StopCapture();
    // Still the one message of the loss: neither the restart nor the ordinary stop may add
    // another.
    EXPECT_EQ(errors.Messages.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PulseLostTest,
    ::testing::Values(
        TLossCase{"ServerKilled", false, [](const TPrivateServer& s) { return s.Script("kill"); },
                  [](const TPrivateServer& s) { return s.Script("start"); }},
        TLossCase{"SourceUnplugged", true,
                  [](const TPrivateServer& s) {
                      return s.Pactl({"unload-module", "module-null-sink"});
                  },
                  [](const TPrivateServer& s) {
                      // The sink name has to be test again, because its monitor is then called
                      // test.monitor, and host.DeviceIndex still holds the position found before
                      // the unload.
                      return s.Pactl({"load-module", "module-null-sink", "sink_name=test"});
                  }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PulseVanishedTest, AListedSourceThatIsGoneAtOpenIsRefused) {
    TPrivateServer server;
    ASSERT_TRUE(server.Script("start"));
    TErrorLog errors;
    TPulseBackend backend(server.Server());
    const int position = MonitorPosition(backend);
    ASSERT_GT(position, 0);
    // The position was looked up while the monitor existed; unloading the module now leaves a
    // device ID that refers to a source no longer there.
    ASSERT_TRUE(server.Pactl({"unload-module", "module-null-sink"}));
    TWaveInput input(backend, errors.Report());
    SetUpLikeTheMainWindow(input);
    input.SetDeviceID(static_cast<int>(position) - 1);
    input.SetActive(true);
    EXPECT_FALSE(input.Active());
    EXPECT_EQ(input.WaveIn(), 0u);
    EXPECT_THAT(errors.Messages, ElementsAre("Could not open the input device for recording."));
}

TEST(PulseNoServerTest, NothingAnswersSoNoDeviceAndOpenFails) {
    TErrorLog errors;
    TPulseBackend backend("unix:/tmp/orlavec-no-such-server/pulse.sock");
    EXPECT_FALSE(backend.Connect());
    QStringList list;
    FillDeviceList(list, backend);
    // The mapper entry does not come from the server, so it is listed even when the connection
    // failed.
    EXPECT_THAT(list, ElementsAre("[Wave mapper]"));
    TWaveInput input(backend, errors.Report());
    SetUpLikeTheMainWindow(input);
    input.SetDeviceID(WAVE_MAPPER);
    input.SetActive(true);
    EXPECT_FALSE(input.Active());
    EXPECT_THAT(errors.Messages, ElementsAre("Could not open the input device for recording."));
}

} // namespace
