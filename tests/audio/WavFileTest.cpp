// The WAV file back end with real files: what it hands over, its pacing, and how it turns
// down files it cannot play.
#include "AudioTestSupport.h"
#include "audio/wavfile/WavFileBackend.h"

#include <QElapsedTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

using namespace orlavec;
using namespace orlavec::test;
using ::testing::ElementsAre;

namespace {

// Bytes in one full buffer of a component set up like the main window's. At one byte per sample
// and 44,100 samples per second it lasts 4408 / 44100 s, just under 100 ms, so ten buffers make
// about a second.
constexpr std::size_t kBuffer = 4408;

// 8-bit samples written through 16-bit values that convert back exactly.
std::vector<short> FromBytes(const std::vector<std::uint8_t>& bytes) {
    std::vector<short> out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        // Puts the byte in the upper half of the sample with 128 as zero: 0 becomes -32768, 128
        // becomes 0 and 255 becomes 32512, so every byte fits a short and the reverse step, value
        // / 256 + 128, gives it back.
        out.push_back(static_cast<short>((b - 128) * 256));
    }
    return out;
}

// Order, Recorded and Levels get one entry per handler call, so equal indexes speak of the same
// buffer; Data joins the recorded bytes of all calls.
struct TCapture {
    std::vector<std::uint8_t> Data;
    std::vector<int> Order;
    std::vector<std::uint32_t> Recorded;
    std::vector<int> Levels;
};

class WavFileTest : public ::testing::Test {
protected:
    // Plays the file to its end through a component set up like the main window's.
    TCapture PlayToTheEnd(const std::string& path, TWavFileOptions options, int timeoutMs = 10000) {
        // Backend and component live only for this call, and the wait below ends when the
        // component closes itself, so this helper suits files that come to an end, not looping
        // ones.
        TWavFileBackend backend(path, options);
        TWaveInput input(backend, Errors.Report());
        SetUpLikeTheMainWindow(input);
        TCapture c;
        input.SetOnWaveAudioIn([&](TWaveInput* w, PWaveHdr h) {
            c.Order.push_back(h == &w->Header(0) ? 0 : h == &w->Header(1) ? 1 : -1);
            c.Recorded.push_back(h->dwBytesRecorded);
            c.Levels.push_back(MeasureLevel(w->WaveFormat, h, 255));
            // Takes only dwBytesRecorded bytes, so a partly filled last buffer adds no leftovers
            // and the empty end notice adds nothing.
            c.Data.insert(c.Data.end(), h->lpData, h->lpData + h->dwBytesRecorded);
        });
        input.SetActive(true);
        // EXPECT rather than ASSERT, since GoogleTest's ASSERT macros need a function that returns
        // void.
        EXPECT_TRUE(input.Active());
        EXPECT_TRUE(PumpUntil([&] { return !input.Active(); }, timeoutMs));
        return c;
    }

    TErrorLog Errors;
};

TEST_F(WavFileTest, FastReplayHandsOverTheWholeRecordingThenEnds) {
    std::vector<std::uint8_t> bytes(kBuffer * 3 + 1000);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The pattern repeats every 251 bytes, and 4408 is not a multiple of that, so a dropped,
        // doubled or swapped buffer does not line up with the original.
        bytes[i] = static_cast<std::uint8_t>(i * 7 % 251);
    }
    const std::string path = OutputPath("wav-pattern.wav");
    ASSERT_TRUE(WriteWav(path, 44100, 1, SF_FORMAT_PCM_U8, FromBytes(bytes)));
    const TCapture c = PlayToTheEnd(path, {TWavPacing::AsFastAsConsumed, false});
    // Three full buffers, the last 1,000 bytes, then the end notice on the next buffer.
    EXPECT_THAT(c.Recorded, ElementsAre(kBuffer, kBuffer, kBuffer, 1000, 0));
    ASSERT_EQ(c.Order.size(), 5u);
    // The fifth entry belongs to the end notice and is left out of the comparison.
    EXPECT_THAT(std::vector<int>(c.Order.begin(), c.Order.begin() + 4), ElementsAre(0, 1, 0, 1));
    ASSERT_EQ(c.Data.size(), bytes.size());
    EXPECT_TRUE(c.Data == bytes);
    EXPECT_THAT(Errors.Messages, ElementsAre("End of the recording; recording stopped."));
}

TEST_F(WavFileTest, StereoSixteenBitIsMixedToEightBitMono) {
    std::vector<short> samples;
    // kBuffer stereo frames mix down to kBuffer bytes, exactly one full buffer.
    for (std::size_t i = 0; i < kBuffer; ++i) {
        samples.push_back(16384);                       // left
        samples.push_back(i % 2 == 0 ? 16384 : -16384); // right: the mean alternates 16384, 0
    }
    const std::string path = OutputPath("wav-stereo.wav");
    ASSERT_TRUE(WriteWav(path, 44100, 2, SF_FORMAT_PCM_16, samples));
    const TCapture c = PlayToTheEnd(path, {TWavPacing::AsFastAsConsumed, false});
    ASSERT_GE(c.Data.size(), 2u);
    EXPECT_EQ(c.Data[0], 192); // 16384 / 256 + 128
    EXPECT_EQ(c.Data[1], 128);
    EXPECT_EQ(c.Levels.at(0), 128); // 192 is 64 above the centre 128: 127.5 rounds to 128
}

TEST_F(WavFileTest, RealTimePacingTakesAsLongAsTheRecording) {
    const std::string path = OutputPath("wav-second.wav");
    // 44080 samples are ten buffers of 4408 and last 0.9995 s.
    ASSERT_TRUE(WriteWav(path, 44100, 1, SF_FORMAT_PCM_16, std::vector<short>(44080, 0)));
    QElapsedTimer timer;
    timer.start();
    const TCapture c = PlayToTheEnd(path, {TWavPacing::RealTime, false});
    EXPECT_EQ(c.Recorded.size(), 11u); // ten buffers and the end
    // Only a lower bound: 950 ms lies a little under the 999.5 ms of sound, while a busy machine
    // may take longer.
    EXPECT_GE(timer.elapsed(), 950);
}

TEST_F(WavFileTest, LoopingStartsAgainAtTheEnd) {
    const std::string path = OutputPath("wav-loop.wav");
    // One and a half buffers, 6612 bytes, put the end of the file in the middle of the second
    // buffer. That buffer is full only if it goes on with the start of the file.
    std::vector<std::uint8_t> bytes(kBuffer + kBuffer / 2, 200);
    ASSERT_TRUE(WriteWav(path, 44100, 1, SF_FORMAT_PCM_U8, FromBytes(bytes)));
    TWavFileBackend backend(path, {TWavPacing::AsFastAsConsumed, true});
    TWaveInput input(backend, Errors.Report());
    SetUpLikeTheMainWindow(input);
    int buffers = 0;
    bool allFull = true;
    input.SetOnWaveAudioIn([&](TWaveInput*, PWaveHdr h) {
        ++buffers;
        allFull = allFull && h->dwBytesRecorded == kBuffer;
    });
    input.SetActive(true);
    // Seven buffers hold 30856 bytes, more than four passes over the file, so the join is met both
    // in the middle of a buffer, at 6612, and at the edge of one, at 13224.
    ASSERT_TRUE(PumpUntil([&] { return buffers >= 7; }, 5000));
    EXPECT_TRUE(input.Active());
    EXPECT_TRUE(allFull);
    input.SetActive(false);
    EXPECT_TRUE(Errors.Messages.empty());
}

// A replay in audio time: the detector's clock moves 100 ms with each buffer, so the events
// come at exact times however fast the file is read.
TEST_F(WavFileTest, FastReplayDrivesTheDetectorInAudioTime) {
    std::vector<std::uint8_t> bytes(kBuffer * 20, 128); // 2 s of silence ...
    for (std::size_t i = 0; i < kBuffer * 20; ++i) {    // ... then 2 s of a loud square wave
        // Both levels lie 96 from the centre 128; ten samples each way make a period of 20
        // samples.
        bytes.push_back(i % 20 < 10 ? 224 : 32);
    }
    const std::string path = OutputPath("wav-silence-tone.wav");
    ASSERT_TRUE(WriteWav(path, 44100, 1, SF_FORMAT_PCM_U8, FromBytes(bytes)));
    TWavFileBackend backend(path, {TWavPacing::AsFastAsConsumed, false});
    TWaveInput input(backend, Errors.Report());
    SetUpLikeTheMainWindow(input);
    TManualClock clock(0);
    TWaveTestHost host(input, clock);
    TSignalDetector detector(host, clock);
    detector.SetDelaiHigh(500);
    detector.SetDelaiDown(1000);
    detector.SetSignalState(ssNone);
    input.SetOnWaveAudioIn([&](TWaveInput*, PWaveHdr h) {
        // Buffer n, counted from 0, is handled at n * 100 and its tick comes at (n + 1) * 100. A
        // tick exactly at the due time logs nothing yet: the one at 1000 passes and the one at
        // 1100 gives Signal Down. After the 40 buffers of sound the clock stands at 4000.
        detector.WaveInputWaveAudioIn(h);
        clock.Advance(100);
        detector.CounterTimerOnTimer();
    });
    detector.StartCapture();
    ASSERT_TRUE(PumpUntil([&] { return !input.Active(); }, 10000));
    // Down: armed by the first buffer at 0, due at 1000, seen by the tick at 1100.
    // High: armed by the first loud buffer at 2000, due at 2500, seen by the tick at 2600.
    // The end of the file comes with the next notice, at 4000.
    EXPECT_THAT(host.Events(), ElementsAre("0 Signal Start", "1100 Signal Down", "2600 Signal High",
                                           "4000 Signal Stop"));
}

// ---- Files that cannot be played: a clear message, and the component stays Closed.

struct TBadFileCase {
    const char* Name;
    // Called in the test body, so a case's file is made only when that case runs.
    std::function<std::string()> Make; // returns the file's path
    int DeviceID;
    // Empty means that the general message about the input device is expected, with no path in it.
    std::string Reason; // what follows "Could not open the recording <path>: "
};

void PrintTo(const TBadFileCase& c, std::ostream* os) {
    *os << c.Name;
}

class WavFileBadInputTest : public ::testing::TestWithParam<TBadFileCase> {};

TEST_P(WavFileBadInputTest, IsTurnedDownWithAClearMessage) {
    const TBadFileCase& c = GetParam();
    TErrorLog errors;
    const std::string path = c.Make();
    TWavFileBackend backend(path);
    TWaveInput input(backend, errors.Report());
    SetUpLikeTheMainWindow(input);
    input.SetDeviceID(c.DeviceID);
    input.SetActive(true);
    EXPECT_FALSE(input.Active());
    EXPECT_EQ(input.WaveIn(), 0u);
    const std::string expected = c.Reason.empty()
                                     ? "Could not open the input device for recording."
                                     : "Could not open the recording " + path + ": " + c.Reason;
    EXPECT_THAT(errors.Messages, ElementsAre(expected));
}

// Writes 44100 samples of the constant 1000 in one channel; the rate and the sample format are the
// parts a case can vary.
std::string GoodFile(const char* name, int rate = 44100, int subformat = SF_FORMAT_PCM_16) {
    const std::string path = OutputPath(name);
    WriteWav(path, rate, 1, subformat, std::vector<short>(44100, 1000));
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WavFileBadInputTest,
    ::testing::Values(TBadFileCase{"Missing", [] { return OutputPath("no-such-recording.wav"); },
                                   -1, "the file does not exist."},
                      TBadFileCase{"Folder",
                                   [] {
                                       const std::string path = OutputPath("wav-folder.wav");
                                       std::filesystem::create_directories(path);
                                       return path;
                                   },
                                   -1, "it is a folder, not a recording."},
                      TBadFileCase{"Fifo",
                                   [] {
                                       const std::string path = OutputPath("wav-fifo.wav");
                                       // mkfifo fails when the path exists, so one left by an
                                       // earlier run goes first.
                                       std::filesystem::remove(path);
                                       ::mkfifo(path.c_str(), 0600);
                                       // Nobody writes to this FIFO, and an ordinary open for
                                       // reading would wait for a writer, so the type has to be
                                       // checked before that.
                                       return path;
                                   },
                                   -1, "it is not a regular file."},
                      TBadFileCase{"Device", [] { return std::string("/dev/null"); }, -1,
                                   "it is not a regular file."},
                      TBadFileCase{"Truncated",
                                   [] {
                                       const std::string path = GoodFile("wav-truncated.wav");
                                       // The header still announces 88200 bytes of samples, 44100
                                       // of two bytes each, but only 20000 bytes of the file
                                       // remain.
                                       std::filesystem::resize_file(path, 20000);
                                       return path;
                                   },
                                   -1, "the file is truncated."},
                      TBadFileCase{"FloatSamples",
                                   [] { return GoodFile("wav-float.wav", 44100, SF_FORMAT_FLOAT); },
                                   -1, "its samples are not PCM."},
                      TBadFileCase{"NotAWavFile",
                                   [] {
                                       const std::string path = OutputPath("wav-text.wav");
                                       // The temporary stream is closed at the end of this
                                       // statement, so the text is in the file before the path is
                                       // returned.
                                       std::ofstream(path) << "This is not a recording.\n";
                                       return path;
                                   },
                                   -1, "it is not a readable WAV file (Format not recognised.)."},
                      TBadFileCase{"OtherRate", [] { return GoodFile("wav-48k.wav", 48000); }, 0,
                                   "it has 48000 samples per second, not 44100."},
                      TBadFileCase{"DevicePastTheList", [] { return GoodFile("wav-good.wav"); }, 1,
                                   ""}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
