#include "app/Replay.h"
#include "audio/convert/CaptureConverter.h"
#include "audio/convert/RecordingReader.h"
#include "audio/convert/SndFileReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sndfile.h>
extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <vector>

#include <fcntl.h>

using namespace orlavec;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// A recording described as segments of seconds: tone (a 1 kHz sine at half scale),
// silence, quiet noise, or loud bursts (the same sine at -0.8 dBFS for 30 ms of every 100 ms,
// early: from 0 to 30 ms, late: from 60 to 90 ms).
enum class TKind { Tone, Silence, Noise, EarlyBursts, LateBursts };
struct TSegment {
    TKind Kind;
    double Seconds;
};

std::vector<float> Synthesize(const std::vector<TSegment>& segments, int rate) {
    std::vector<float> out;
    std::mt19937 random(7);
    // Within 0.04 of full scale: about 10 on the meter's scale, and up to about 20 where
    // resampling raises peaks between its samples, well under the default threshold of 25.
    std::uniform_real_distribution<float> noise(-0.04f, 0.04f);
    const double burst = std::pow(10.0, -0.8 / 20);
    for (const TSegment& s : segments) {
        const auto n = static_cast<std::size_t>(std::llround(s.Seconds * rate));
        for (std::size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(out.size()) / rate;
            switch (s.Kind) {
            case TKind::Tone:
                out.push_back(static_cast<float>(0.5 * std::sin(2 * M_PI * 1000 * t)));
                break;
            case TKind::Silence:
                out.push_back(0);
                break;
            case TKind::Noise:
                out.push_back(noise(random));
                break;
            case TKind::EarlyBursts:
            case TKind::LateBursts: {
                const double start = s.Kind == TKind::EarlyBursts ? 0 : 0.06;
                const double inBlock = std::fmod(t, 0.1);
                const bool on = inBlock >= start && inBlock < start + 0.03;
                out.push_back(on ? static_cast<float>(burst * std::sin(2 * M_PI * 1000 * t))
                                 : 0.0f);
                break;
            }
            }
        }
    }
    return out;
}

struct TFormat {
    const char* Name;
    int Format;
    int Rate;
    int Channels;
};

class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orlavec-replay-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    std::string Write(const std::vector<TSegment>& segments, const TFormat& format) {
        const std::string path = Dir + "/" + format.Name;
        SF_INFO info{};
        info.samplerate = format.Rate;
        info.channels = format.Channels;
        info.format = format.Format;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        const std::vector<float> mono = Synthesize(segments, format.Rate);
        std::vector<float> frames;
        for (const float v : mono) {
            for (int c = 0; c < format.Channels; ++c) {
                frames.push_back(v);
            }
        }
        sf_writef_float(file, frames.data(), static_cast<sf_count_t>(mono.size()));
        sf_close(file);
        return path;
    }

    std::vector<std::string> Replay(const std::string& path, const TReplaySettings& settings,
                                    std::vector<std::string>* launches = nullptr) {
        TRecordingReader reader(NewCaptureConverter);
        EXPECT_TRUE(reader.Open(path)) << reader.ErrorText();
        char* text = nullptr;
        std::size_t size = 0;
        std::FILE* out = open_memstream(&text, &size);
        std::string error;
        const bool ok = RunReplay(
            reader, settings, out,
            [launches](const TLaunchRequest& r) {
                if (launches != nullptr) {
                    launches->push_back(std::string(r.Event) + " " + r.Program + " " +
                                        r.Parameters);
                }
                return TLaunchOutcome{};
            },
            error);
        std::fclose(out);
        EXPECT_TRUE(ok) << error;
        std::vector<std::string> lines;
        std::istringstream stream(std::string(text, size));
        std::free(text);
        for (std::string line; std::getline(stream, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    std::string Dir;
};

const TFormat kFormats[] = {
    {"u8-mono-44100.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 44100, 1},
    {"s16-stereo-48000.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2},
    {"float-mono-22050.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 1},
    {"s24-mono-96000.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 1},
    {"vorbis-stereo-44100.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2},
};

struct TScenario {
    const char* Name;
    std::vector<TSegment> Segments;
    int Threshold;
    std::vector<std::string> Expected;
    double DelaiHigh = 100;
};

const TScenario kScenarios[] = {
    // The High delay runs from the first loud buffer (ending at 2.099 s); the Down delay
    // from the first quiet one after the tone (ending at 5.197 s).
    {"tone after silence",
     {{TKind::Silence, 2}, {TKind::Tone, 3}, {TKind::Silence, 7}},
     25,
     {"00:00:00.000\tSignal Start", "00:00:02.200\tSignal High", "00:00:10.200\tSignal Down",
      "00:00:12.000\tSignal Stop"}},
    // Pauses shorter than the Down delay, as between words, keep the signal High.
    {"speech-like pauses",
     {{TKind::Tone, 1},
      {TKind::Silence, 0.5},
      {TKind::Tone, 1},
      {TKind::Silence, 0.5},
      {TKind::Tone, 1},
      {TKind::Silence, 0.5},
      {TKind::Tone, 1},
      {TKind::Silence, 6.5}},
     25,
     {"00:00:00.000\tSignal Start", "00:00:00.200\tSignal High", "00:00:10.700\tSignal Down",
      "00:00:12.000\tSignal Stop"}},
    // Quiet noise stays under the threshold: Down once its delay has run, no High.
    {"quiet noise",
     {{TKind::Noise, 7}},
     25,
     {"00:00:00.000\tSignal Start", "00:00:05.100\tSignal Down", "00:00:07.000\tSignal Stop"}},
    // The same noise over a low threshold is a signal.
    {"noise over a low threshold",
     {{TKind::Noise, 7}},
     3,
     {"00:00:00.000\tSignal Start", "00:00:00.200\tSignal High", "00:00:07.000\tSignal Stop"}},
    // Digital silence reads 0: at a threshold of 0 it is Down, never High.
    {"digital silence at threshold 0",
     {{TKind::Silence, 7}},
     0,
     {"00:00:00.000\tSignal Start", "00:00:05.100\tSignal Down", "00:00:07.000\tSignal Stop"}},
    // Every sample of a buffer counts: a burst late in each buffer is as loud as one at its
    // start. The first buffer arms the High delay, 250 ms, seen by the tick at 400 ms.
    {"bursts early in each buffer",
     {{TKind::EarlyBursts, 10}},
     25,
     {"00:00:00.000\tSignal Start", "00:00:00.400\tSignal High", "00:00:10.000\tSignal Stop"},
     250},
    {"bursts late in each buffer",
     {{TKind::LateBursts, 10}},
     25,
     {"00:00:00.000\tSignal Start", "00:00:00.400\tSignal High", "00:00:10.000\tSignal Stop"},
     250},
    // A recording shorter than one buffer hands over nothing.
    {"shorter than a buffer",
     {{TKind::Tone, 0.05}},
     25,
     {"00:00:00.000\tSignal Start", "00:00:00.050\tSignal Stop"}},
};

class ReplayTimeline : public ReplayTest,
                       public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(ReplayTimeline, MatchesTheExpectedEvents) {
    const TScenario& scenario = kScenarios[std::get<0>(GetParam())];
    const TFormat& format = kFormats[std::get<1>(GetParam())];
    TReplaySettings settings;
    settings.Threshold = scenario.Threshold;
    settings.DelaiHigh = scenario.DelaiHigh;
    const std::string path = Write(scenario.Segments, format);
    EXPECT_THAT(Replay(path, settings), ElementsAreArray(scenario.Expected))
        << scenario.Name << " as " << format.Name;
}

INSTANTIATE_TEST_SUITE_P(
    ScenariosAndFormats, ReplayTimeline,
    ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kScenarios))),
                       ::testing::Range(0, static_cast<int>(std::size(kFormats)))),
    [](const auto& info) {
        std::string name = std::string(kScenarios[std::get<0>(info.param)].Name) + "_" +
                           kFormats[std::get<1>(info.param)].Name;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name;
    });

TEST_F(ReplayTest, LaunchesOnlyThroughTheGivenLauncher) {
    TReplaySettings settings;
    settings.ProgramHigh = "/usr/bin/high";
    settings.ParamsHigh = "--on";
    settings.ProgramDown = "/usr/bin/down";
    const std::string path =
        Write({{TKind::Silence, 2}, {TKind::Tone, 3}, {TKind::Silence, 7}}, kFormats[0]);
    std::vector<std::string> launches;
    Replay(path, settings, &launches);
    EXPECT_THAT(launches, ::testing::ElementsAre("High /usr/bin/high --on", "Down /usr/bin/down "));
}

TEST_F(ReplayTest, AProgramThatDoesNotStartIsSaidAfterItsEvent) {
    TReplaySettings settings;
    settings.ProgramHigh = "/no/such/high";
    const std::string path =
        Write({{TKind::Silence, 2}, {TKind::Tone, 3}, {TKind::Silence, 7}}, kFormats[0]);
    TRecordingReader reader(NewCaptureConverter);
    ASSERT_TRUE(reader.Open(path));
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    std::string error;
    ASSERT_TRUE(RunReplay(
        reader, settings, out,
        [](const TLaunchRequest& r) {
            return TLaunchOutcome{r.Program.empty(), "no such file"};
        },
        error));
    std::fclose(out);
    const std::string log(text, size);
    std::free(text);
    EXPECT_EQ(log, "00:00:00.000\tSignal Start\n00:00:02.200\tSignal High\n"
                   "00:00:02.200\tNot started: /no/such/high: no such file\n"
                   "00:00:10.200\tSignal Down\n00:00:12.000\tSignal Stop\n");
}

TEST_F(ReplayTest, SettingsWarningsComeFirst) {
    TReplaySettings settings;
    settings.Warnings = {"orlavec.ini: DelaiDown=5x is not a delay"};
    const std::string path = Write({{TKind::Silence, 1}}, kFormats[0]);
    EXPECT_THAT(Replay(path, settings),
                ElementsAre("00:00:00.000\torlavec.ini: DelaiDown=5x is not a delay",
                            "00:00:00.000\tSignal Start", "00:00:01.000\tSignal Stop"));
}

// However the file stores it, the capture format comes out byte for byte. A plain WAV file is
// read without libsndfile (a reader without a converter reads it); a WAVE_FORMAT_EXTENSIBLE
// one goes through libsndfile, in the converter.
TEST_F(ReplayTest, TheCaptureFormatPassesThroughByteForByte) {
    std::vector<std::uint8_t> bytes(100003);
    std::mt19937 random(3);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    const struct {
        const char* Name;
        int Format;
        std::size_t CutOff; // bytes cut off the end, so that the header says more than there is
        bool NeedsConverter;
    } cases[] = {
        {"plain.wav", SF_FORMAT_WAV, 0, false},
        {"cut.wav", SF_FORMAT_WAV, 1001, false},
        {"extensible.wav", SF_FORMAT_WAVEX, 0, true},
    };
    for (const auto& c : cases) {
        const std::string path = Dir + "/" + c.Name;
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = c.Format | SF_FORMAT_PCM_U8;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(sf_write_raw(file, bytes.data(), static_cast<sf_count_t>(bytes.size())),
                  static_cast<sf_count_t>(bytes.size()));
        sf_close(file);
        std::filesystem::resize_file(path, std::filesystem::file_size(path) - c.CutOff);
        // The data chunk of an odd length has a pad byte after it, which goes first.
        const std::size_t lost = c.CutOff > 0 ? c.CutOff - bytes.size() % 2 : 0;
        const std::vector<std::uint8_t> expected(bytes.begin(),
                                                 bytes.end() - static_cast<std::ptrdiff_t>(lost));

        TRecordingReader alone([](std::string& error) {
            error = "no converter here";
            return std::unique_ptr<TConverter>();
        });
        EXPECT_EQ(alone.Open(path), !c.NeedsConverter) << c.Name;
        if (c.NeedsConverter) {
            EXPECT_EQ(alone.ErrorText(), "Cannot read '" + path + "': no converter here");
        }
        TRecordingReader reader(NewCaptureConverter);
        ASSERT_TRUE(reader.Open(path)) << reader.ErrorText();
        EXPECT_TRUE(reader.PassThrough()) << c.Name;
        std::vector<std::uint8_t> read(bytes.size() + 10);
        std::size_t got = 0;
        std::size_t total = 0;
        do { // odd block sizes, so that no block boundary hides a lost or doubled byte
            ASSERT_TRUE(reader.Read(read.data() + total,
                                    std::min<std::size_t>(4409, read.size() - total), got));
            total += got;
        } while (got > 0);
        read.resize(total);
        EXPECT_EQ(read, expected) << c.Name;
    }
}

TEST_F(ReplayTest, ConvertsLikeACaptureDevice) {
    // Full-scale 16-bit stereo at the capture rate: the channels are averaged and the top
    // byte kept, as a device turns 16-bit samples into 8 bits.
    const std::string path = Dir + "/s16.wav";
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const std::vector<std::int16_t> frames = {32767,  32767, -32768, -32768, 0,    0,   16384,
                                              -16384, 256,   256,    -256,   -256, 255, 255};
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    sf_writef_short(file, frames.data(), 7);
    sf_close(file);
    TRecordingReader reader(NewCaptureConverter);
    ASSERT_TRUE(reader.Open(path));
    EXPECT_FALSE(reader.PassThrough());
    std::uint8_t out[8] = {};
    std::size_t got = 0;
    ASSERT_TRUE(reader.Read(out, 8, got));
    ASSERT_EQ(got, 7u);
    const std::uint8_t expected[7] = {255, 0, 128, 128, 129, 127, 128};
    EXPECT_TRUE(std::equal(out, out + 7, expected));
}

TEST_F(ReplayTest, AnyRateOfSoundComesOutAtTheCaptureRateAndSlowerOnesAreRefused) {
    struct TRateCase {
        int Rate;
        bool Accepted;
    };
    // From a sample a second to far above any sound card's rate.
    const TRateCase cases[] = {{1, false},   {999, false},  {1000, true},
                               {8000, true}, {48000, true}, {2822400, true}};
    for (const TRateCase& c : cases) {
        const std::string path =
            Write({{TKind::Noise, 1}}, {"rate.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.Rate, 1});
        TRecordingReader reader(NewCaptureConverter);
        if (!c.Accepted) {
            EXPECT_FALSE(reader.Open(path)) << c.Rate;
            EXPECT_NE(reader.ErrorText().find(path + "': its " + std::to_string(c.Rate) +
                                              " samples per second are too few"),
                      std::string::npos)
                << reader.ErrorText();
            continue;
        }
        ASSERT_TRUE(reader.Open(path)) << c.Rate << ": " << reader.ErrorText();
        std::vector<std::uint8_t> block(4408);
        std::size_t total = 0;
        std::size_t got = 0;
        do {
            ASSERT_TRUE(reader.Read(block.data(), block.size(), got)) << reader.ErrorText();
            total += got;
        } while (got > 0);
        // One second, give or take the resampler's rounding.
        EXPECT_NEAR(static_cast<double>(total), 44100, 1) << c.Rate;
    }
}

TEST_F(ReplayTest, AnEmptyRecordingStartsAndStops) {
    const TFormat empty[] = {{"empty-u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 44100, 1},
                             {"empty-s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1}};
    for (const TFormat& format : empty) {
        EXPECT_THAT(
            Replay(Write({}, format), TReplaySettings{}),
            ::testing::ElementsAre("00:00:00.000\tSignal Start", "00:00:00.000\tSignal Stop"))
            << format.Name;
    }
}

TEST_F(ReplayTest, FilesThatAreNotAudioAreRefused) {
    const std::string text = Dir + "/notes.wav";
    std::FILE* f = std::fopen(text.c_str(), "w");
    std::fputs("this is not a recording\n", f);
    std::fclose(f);
    for (const std::string& path : {Dir + "/missing.wav", text, Dir}) {
        TRecordingReader reader(NewCaptureConverter);
        EXPECT_FALSE(reader.Open(path)) << path;
        EXPECT_NE(reader.ErrorText().find(path), std::string::npos) << reader.ErrorText();
    }
}

// The converter's threads give what one plain run gives over the whole recording: read in
// order by libsndfile, the channels' mean, one resampler run with a little silence after the
// end (cut to the recording's length), each sample quantised as a capture device does. Long
// recordings in PCM, FLAC, MP3 and Vorbis are converted in segments by two threads; the
// others (short ones, Opus) are decoded by one thread and resampled by another. Through a
// pipe, which the caller's thread converts, it is the same again, in the formats that
// libsndfile reads from a pipe (its FLAC decoder loses its way in one; opening an MP3 from
// one, libsndfile 1.2.0 reads before the start of its own buffer).
struct TConvertCase {
    const char* Name;
    int Format;
    int Rate;
    int Channels;
    double Seconds;
    bool Piped;
};

void PrintTo(const TConvertCase& c, std::ostream* os) {
    *os << c.Name;
}

const TConvertCase kConvertCases[] = {
    {"s16-stereo-48000.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 9.1, true},
    {"s16-stereo-44100.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 7.3, true},
    {"u8-stereo-22050.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 22050, 2, 0.5, true},
    {"s16-mono-8000.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 8000, 1, 40.0, true},
    {"float-3ch-96000.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000, 3, 4.2, true},
    {"s16-mono-2822400.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2822400, 1, 0.7, true},
    {"s24-mono-48000.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 1, 6.01, false},
    {"s16-5ch-32000.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 32000, 5, 9.0, false},
    {"s16-stereo-48000.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2, 9.3, false},
    {"s8-stereo-44100.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, 44100, 2, 5.0, false},
    {"vorbis-stereo-48000.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 2, 6.5, true},
    {"layer3-stereo-48000.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 48000, 2, 8.2, false},
    {"opus-mono-48000.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1, 6.5, true},
};

std::vector<std::uint8_t> ConvertInOneRun(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr);
    const auto frames = static_cast<std::size_t>(info.frames);
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> interleaved(frames * channels);
    EXPECT_EQ(sf_readf_float(file, interleaved.data(), info.frames), info.frames);
    sf_close(file);
    std::vector<float> mono(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (std::size_t c = 0; c < channels; ++c) {
            sum += interleaved[f * channels + c];
        }
        mono[f] = sum / static_cast<float>(channels);
    }
    std::vector<float> resampled = mono;
    if (info.samplerate != 44100) {
        // More silence than the filter reaches, which is wider going down in rate.
        const auto widening = static_cast<std::size_t>((info.samplerate + 44099) / 44100);
        mono.resize(frames + 64 * widening, 0.0f);
        AVChannelLayout layout = AV_CHANNEL_LAYOUT_MONO;
        SwrContext* swr = nullptr;
        EXPECT_GE(swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLT, 44100, &layout,
                                      AV_SAMPLE_FMT_FLT, info.samplerate, 0, nullptr),
                  0);
        EXPECT_TRUE(SetResamplerFilter(swr, info.samplerate));
        EXPECT_GE(swr_init(swr), 0);
        resampled.assign(
            static_cast<std::size_t>(swr_get_out_samples(swr, static_cast<int>(mono.size()))) + 1,
            0.0f);
        auto* out = reinterpret_cast<std::uint8_t*>(resampled.data());
        const auto* in = reinterpret_cast<const std::uint8_t*>(mono.data());
        int done = swr_convert(swr, &out, static_cast<int>(resampled.size()), &in,
                               static_cast<int>(mono.size()));
        EXPECT_GE(done, 0);
        resampled.resize(static_cast<std::size_t>(done));
        for (int n = 1; n > 0;) { // what it still holds
            std::vector<float> rest(4096);
            out = reinterpret_cast<std::uint8_t*>(rest.data());
            n = swr_convert(swr, &out, static_cast<int>(rest.size()), nullptr, 0);
            resampled.insert(resampled.end(), rest.begin(), rest.begin() + std::max(n, 0));
        }
        swr_free(&swr);
        resampled.resize(static_cast<std::size_t>(
            std::llround(static_cast<double>(frames) * 44100 / info.samplerate)));
    }
    std::vector<std::uint8_t> bytes;
    for (const float v : resampled) {
        const auto s16 = static_cast<std::int32_t>(std::lrintf(std::clamp(v, -1.0f, 1.0f) * 32767));
        bytes.push_back(static_cast<std::uint8_t>((s16 >> 8) + 128));
    }
    return bytes;
}

// Everything `converter` gives, block after block, up to its end.
void ConvertAll(TCaptureConverter& converter, std::vector<std::uint8_t>& converted) {
    std::vector<std::uint8_t> block;
    std::string error;
    for (;;) {
        ASSERT_TRUE(converter.Next(block, error)) << error;
        if (block.empty()) {
            return;
        }
        converted.insert(converted.end(), block.begin(), block.end());
    }
}

void ExpectSameSamples(const std::vector<std::uint8_t>& converted,
                       const std::vector<std::uint8_t>& expected, const char* how) {
    ASSERT_EQ(converted.size(), expected.size()) << how;
    const auto first = std::mismatch(converted.begin(), converted.end(), expected.begin());
    EXPECT_TRUE(first.first == converted.end())
        << how << ": first difference at frame " << first.first - converted.begin();
}

// The resampler keeps what the meter shows of sounds that a capture at 44,100 Hz holds, and
// stops what lies above them where a recording has room for much of it.
TEST_F(ReplayTest, ResamplingKeepsAudibleLevelsAndStopsUltrasound) {
    struct TToneCase {
        int Rate;
        int Hz;
        bool Kept; // at its level, give or take one step of 8 bits; else at most one step
    };
    const TToneCase cases[] = {
        {48000, 1000, true},  {48000, 15000, true},  {kShortFilterTopRate + 100, 15000, true},
        {96000, 15000, true}, {96000, 25000, false}, {192000, 30000, false},
        {32000, 12000, true},
    };
    constexpr double kAmplitude = 0.9;
    for (const TToneCase& c : cases) {
        const std::string path = Dir + "/tone.wav";
        SF_INFO info{};
        info.samplerate = c.Rate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        std::vector<float> tone(static_cast<std::size_t>(c.Rate));
        for (std::size_t i = 0; i < tone.size(); ++i) {
            tone[i] = static_cast<float>(kAmplitude * std::sin(2 * M_PI * c.Hz * i / c.Rate));
        }
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        sf_writef_float(file, tone.data(), static_cast<sf_count_t>(tone.size()));
        sf_close(file);
        TCaptureConverter converter;
        std::string error;
        ASSERT_TRUE(converter.Start(path, error)) << error;
        std::vector<std::uint8_t> converted;
        ConvertAll(converter, converted);
        // Away from the edges, where the filter rings on the tone's start and end.
        int peak = 0;
        for (std::size_t i = 4410; i + 4410 < converted.size(); ++i) {
            peak = std::max(peak, std::abs(converted[i] - 128));
        }
        const std::string what =
            std::to_string(c.Rate) + " Hz recording, " + std::to_string(c.Hz) + " Hz tone";
        if (c.Kept) {
            EXPECT_NEAR(peak, kAmplitude * 128, 1) << what;
        } else {
            EXPECT_LE(peak, 1) << what;
        }
    }
}

class ConverterThreads : public ReplayTest, public ::testing::WithParamInterface<TConvertCase> {};

TEST_P(ConverterThreads, GiveWhatOneRunOverTheWholeRecordingGives) {
    const TConvertCase& c = GetParam();
    const std::string path = Dir + "/" + c.Name;
    SF_INFO info{};
    info.samplerate = c.Rate;
    info.channels = c.Channels;
    info.format = c.Format;
    const auto frames = static_cast<std::size_t>(std::llround(c.Seconds * c.Rate));
    // Bursts of noise and silences, so that the resampler's filter has edges to ring on.
    std::vector<float> written(frames * static_cast<std::size_t>(c.Channels));
    std::mt19937 random(11);
    std::uniform_real_distribution<float> sample(-0.9f, 0.9f);
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::size_t f = i / static_cast<std::size_t>(c.Channels);
        written[i] = (f / 5000) % 3 == 2 ? 0.0f : sample(random);
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_float(file, written.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
    const std::vector<std::uint8_t> expected = ConvertInOneRun(path);

    {
        TCaptureConverter converter;
        std::string error;
        ASSERT_TRUE(converter.Start(path, error)) << error;
        std::vector<std::uint8_t> converted;
        ConvertAll(converter, converted);
        ExpectSameSamples(converted, expected, "by its path");
    }
    if (!c.Piped) {
        return;
    }
    // Through a pipe from another process, as a shell hands a recording to standard input.
    std::FILE* cat = ::popen(("cat '" + path + "'").c_str(), "r");
    ASSERT_NE(cat, nullptr);
    const int fd = ::fcntl(::fileno(cat), F_DUPFD_CLOEXEC, 0);
    std::vector<std::uint8_t> converted;
    {
        SF_INFO piped{};
        SNDFILE* input = sf_open_fd(fd, SFM_READ, &piped, SF_TRUE);
        TCaptureConverter converter;
        std::string error;
        const bool started =
            input != nullptr && converter.Start(input, piped, fd, 0, "the pipe", error);
        EXPECT_TRUE(started) << sf_strerror(nullptr) << error;
        if (started) {
            ConvertAll(converter, converted);
        }
    } // closes the pipe, so that cat ends even when the converter stopped early
    ::pclose(cat);
    ExpectSameSamples(converted, expected, "through a pipe");
}

INSTANTIATE_TEST_SUITE_P(Formats, ConverterThreads, ::testing::ValuesIn(kConvertCases),
                         [](const auto& info) {
                             std::string name = info.param.Name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

// A FLAC recording damaged in its middle stops the replay with an error where the damage
// is, rather than going on with what the decoder made of it.
TEST_F(ReplayTest, DamageInTheMiddleOfAFlacRecordingIsAReadError) {
    const std::string path = Dir + "/damaged.flac";
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    std::vector<short> written(48000 * 2 * 10);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> sample(-20000, 20000);
    for (short& s : written) {
        s = static_cast<short>(sample(random));
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_short(file, written.data(), 48000 * 10);
    sf_close(file);
    // Zeros over a few frames in the middle.
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    std::fseek(f, std::ftell(f) / 2, SEEK_SET);
    const std::vector<char> zeros(8192, 0);
    std::fwrite(zeros.data(), 1, zeros.size(), f);
    std::fclose(f);

    TCaptureConverter converter;
    std::string error;
    ASSERT_TRUE(converter.Start(path, error)) << error;
    std::vector<std::uint8_t> block;
    std::size_t total = 0;
    bool ok = true;
    while ((ok = converter.Next(block, error)) && !block.empty()) {
        total += block.size();
    }
    EXPECT_FALSE(ok) << total << " frames, no error";
    EXPECT_EQ(error.rfind("Reading failed: ", 0), 0U) << error;
    EXPECT_LT(total, 44100U * 10);
}

TEST(AudioTimeText, Format) {
    EXPECT_EQ(AudioTimeText(0), "00:00:00.000");
    EXPECT_EQ(AudioTimeText(3723004), "01:02:03.004");
    EXPECT_EQ(AudioTimeText(100ULL * 3600000), "100:00:00.000");
}

} // namespace
