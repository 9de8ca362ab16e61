// Input lost on a real server: the server is killed, or the source is unplugged (its module
// unloaded), while capturing. Each test has a private server of its own to break.
#include "AudioTestSupport.h"
#include "audio/pulse/PulseBackend.h"

#include <QProcess>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace orlavec;
using namespace orlavec::test;
using ::testing::ElementsAre;

namespace {

bool RunTool(const QString& program, const QStringList& args,
             const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class TPrivateServer {
public:
    TPrivateServer()
        : FDir("/tmp/orlavec-lost-" + std::to_string(getpid()) + "-" + std::to_string(++Count)) {}
    ~TPrivateServer() { Script("stop"); }
    TPrivateServer(const TPrivateServer&) = delete;
    TPrivateServer& operator=(const TPrivateServer&) = delete;

    bool Script(const char* command) const {
        return RunTool(ORLAVEC_PULSE_SCRIPT, {command, QString::fromStdString(FDir)});
    }
    std::string Server() const { return "unix:" + FDir + "/pulse.sock"; }
    bool Pactl(const QStringList& args) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", QString::fromStdString(Server()));
        return RunTool("pactl", args, env);
    }

private:
    static inline int Count = 0;
    std::string FDir;
};

struct TLossCase {
    const char* Name;
    bool ChosenSource; // the sink's monitor chosen from the list, rather than the default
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
        clock.Advance(100);
        detector.WaveInputWaveAudioIn(h);
    });
    if (GetParam().ChosenSource) {
        QStringList list;
        FillDeviceList(list, backend);
        host.DeviceIndex = static_cast<int>(list.indexOf("Monitor of Null Output"));
        ASSERT_GT(host.DeviceIndex, 0);
    }
    detector.StartCapture();
    ASSERT_TRUE(input.Active());
    ASSERT_TRUE(PumpUntil([&] { return buffers >= 3; }, 5000));

    ASSERT_TRUE(GetParam().Break(server));
    ASSERT_TRUE(PumpUntil([&] { return !input.Active(); }, 10000));
    PumpFor(200);
    EXPECT_EQ(input.WaveIn(), 0u);
    ASSERT_FALSE(host.Log.empty());
    EXPECT_EQ(host.Log.front(), "1000\tSignal Start");
    EXPECT_EQ(host.Log.back().substr(host.Log.back().find('\t') + 1), "Signal Stop");
    EXPECT_EQ(host.ButtonCaption, "&Start");
    EXPECT_THAT(errors.Messages, ElementsAre("The input device was lost; recording stopped."));

    ASSERT_TRUE(GetParam().Repair(server));
    buffers = 0;
    detector.StartCapture();
    ASSERT_TRUE(input.Active());
    EXPECT_TRUE(PumpUntil([&] { return buffers >= 3; }, 5000));
    detector.StopCapture();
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
                      return s.Pactl({"load-module", "module-null-sink", "sink_name=test"});
                  }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PulseVanishedTest, AListedSourceThatIsGoneAtOpenIsRefused) {
    TPrivateServer server;
    ASSERT_TRUE(server.Script("start"));
    TErrorLog errors;
    TPulseBackend backend(server.Server());
    QStringList list;
    FillDeviceList(list, backend);
    const auto position = list.indexOf("Monitor of Null Output");
    ASSERT_GT(position, 0);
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
    EXPECT_THAT(list, ElementsAre("[Wave mapper]"));
    TWaveInput input(backend, errors.Report());
    SetUpLikeTheMainWindow(input);
    input.SetDeviceID(WAVE_MAPPER);
    input.SetActive(true);
    EXPECT_FALSE(input.Active());
    EXPECT_THAT(errors.Messages, ElementsAre("Could not open the input device for recording."));
}

} // namespace
