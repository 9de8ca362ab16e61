// The ALSA back end: the buffer cycle on "orlavec_fast" (a PCM of the null type that the
// tests' ALSA configuration adds: it hands over frames as fast as they are read), and
// real-time capture through ALSA's "pulse" PCM from the fixture's server.
#include "AudioTestSupport.h"
#include "audio/alsa/AlsaBackend.h"

#include <QElapsedTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace orlavec;
using namespace orlavec::test;
using ::testing::Contains;
using ::testing::ElementsAre;

namespace {

struct TAlsaCase {
    const char* Pcm;
    bool RealTime;
};

void PrintTo(const TAlsaCase& c, std::ostream* os) {
    *os << c.Pcm;
}

class AlsaCaptureTest : public ::testing::TestWithParam<TAlsaCase> {};

TEST_P(AlsaCaptureTest, HandsOverFullBuffersAlternately) {
    TErrorLog errors;
    TAlsaBackend backend;
    QStringList list;
    FillDeviceList(list, backend);
    EXPECT_EQ(list.value(0), "[Wave mapper]");
    const auto position = list.indexOf(GetParam().Pcm);
    ASSERT_GT(position, 0) << list.join(", ").toStdString();

    TWaveInput input(backend, errors.Report());
    SetUpLikeTheMainWindow(input);
    input.SetDeviceID(static_cast<int>(position) - 1);
    std::vector<int> order;
    std::vector<int> levels;
    input.SetOnWaveAudioIn([&](TWaveInput* w, PWaveHdr h) {
        order.push_back(h == &w->Header(0) ? 0 : h == &w->Header(1) ? 1 : -1);
        EXPECT_EQ(h->dwBytesRecorded, 4408u);
        levels.push_back(MeasureLevel(w->WaveFormat, h, 255));
    });
    QElapsedTimer timer;
    timer.start();
    input.SetActive(true);
    ASSERT_TRUE(input.Active());
    ASSERT_TRUE(PumpUntil([&] { return order.size() >= 12; }, 10000));
    const qint64 elapsed = timer.elapsed();
    input.SetActive(false);
    const std::size_t handed = order.size();
    PumpFor(100);
    EXPECT_EQ(order.size(), handed); // nothing after the reset
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order[i], static_cast<int>(i % 2));
    }
    if (GetParam().RealTime) {
        EXPECT_GT(elapsed, 800);          // twelve buffers are 1.2 s of sound
        EXPECT_THAT(levels, Contains(0)); // the silent null sink, as 8-bit PCM
    }
    EXPECT_TRUE(errors.Messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Pcms, AlsaCaptureTest,
                         ::testing::Values(TAlsaCase{"orlavec_fast", false},
                                           TAlsaCase{"pulse", true}),
                         [](const auto& info) { return std::string(info.param.Pcm); });

// ALSA's "null" records endless zero bytes, which read as full scale: never an input.
TEST(AlsaListTest, NeverOffersTheNullDevice) {
    TAlsaBackend backend;
    QStringList list;
    FillDeviceList(list, backend);
    ASSERT_TRUE(list.contains(QStringLiteral("orlavec_fast"))) << list.join(", ").toStdString();
    EXPECT_FALSE(list.contains(QStringLiteral("null"))) << list.join(", ").toStdString();
}

TEST(AlsaOpenTest, DeviceNumberPastTheListIsRefused) {
    TErrorLog errors;
    TAlsaBackend backend;
    TWaveInput input(backend, errors.Report());
    SetUpLikeTheMainWindow(input);
    input.SetDeviceID(static_cast<int>(backend.GetNumDevs()));
    input.SetActive(true);
    EXPECT_FALSE(input.Active());
    EXPECT_EQ(input.WaveIn(), 0u);
    EXPECT_THAT(errors.Messages, ElementsAre("Could not open the input device for recording."));
}

} // namespace
