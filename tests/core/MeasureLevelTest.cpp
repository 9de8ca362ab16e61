#include "core/MeasureLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace orlavec;

namespace {

WAVEHDR Header(std::vector<std::uint8_t>& data, std::uint32_t length) {
    WAVEHDR h{};
    h.lpData = data.data();
    h.dwBufferLength = length;
    return h;
}

std::int32_t Level8(std::vector<std::uint8_t> data, std::uint16_t max = 255,
                    std::uint16_t blockAlign = 1) {
    TWaveFormatBlock f = PcmWaveFormat(44100, blockAlign, 8);
    WAVEHDR h = Header(data, static_cast<std::uint32_t>(data.size()));
    return MeasureLevel(f, &h, max);
}

std::int32_t Level16(const std::vector<std::int16_t>& samples, std::uint16_t max = 255,
                     std::uint16_t channels = 1) {
    std::vector<std::uint8_t> data(samples.size() * 2);
    std::memcpy(data.data(), samples.data(), data.size());
    TWaveFormatBlock f = PcmWaveFormat(44100, channels, 16);
    WAVEHDR h = Header(data, static_cast<std::uint32_t>(data.size()));
    return MeasureLevel(f, &h, max);
}

struct ByteCase {
    std::uint8_t Byte;
    std::int32_t Expected;
};
class EightBitTable : public ::testing::TestWithParam<ByteCase> {};
TEST_P(EightBitTable, WholeBufferOfOneByte) {
    EXPECT_EQ(Level8(std::vector<std::uint8_t>(4408, GetParam().Byte)), GetParam().Expected);
}
INSTANTIATE_TEST_SUITE_P(Worked, EightBitTable,
                         ::testing::Values(ByteCase{0, 255}, ByteCase{1, 253}, ByteCase{64, 126},
                                           ByteCase{126, 2}, ByteCase{127, 0}, ByteCase{128, 2},
                                           ByteCase{192, 131}, ByteCase{254, 255},
                                           ByteCase{255, 257}));

struct SampleCase {
    std::int16_t Sample;
    std::uint16_t Max;
    std::int32_t Expected;
};
class SixteenBitTable : public ::testing::TestWithParam<SampleCase> {};
TEST_P(SixteenBitTable, WholeBufferOfOneSample) {
    EXPECT_EQ(Level16(std::vector<std::int16_t>(2204, GetParam().Sample), GetParam().Max),
              GetParam().Expected);
}
INSTANTIATE_TEST_SUITE_P(Worked, SixteenBitTable,
                         ::testing::Values(SampleCase{-32768, 255, 255},
                                           SampleCase{32767, 255, 255}, SampleCase{16384, 255, 128},
                                           SampleCase{-16384, 255, 128}, SampleCase{193, 255, 2},
                                           SampleCase{192, 255, 1}, SampleCase{128, 255, 1},
                                           SampleCase{64, 255, 0}, SampleCase{0, 255, 0},
                                           SampleCase{16384, 1, 0}, // 0.5 goes to the even 0
                                           SampleCase{16384, 5, 2}, SampleCase{-32768, 0, 0}));

TEST(MeasureLevel, OtherFormatsReadZero) {
    std::vector<std::uint8_t> data(4408, 0);
    WAVEHDR h = Header(data, 4408);
    TWaveFormatBlock f = PcmWaveFormat(44100, 1, 8);
    f.Format.wFormatTag = 2;
    EXPECT_EQ(MeasureLevel(f, &h, 255), 0);
    for (std::uint16_t bits : {4, 12, 24, 32}) {
        f = PcmWaveFormat(44100, 1, 8);
        f.Format.wBitsPerSample = bits;
        EXPECT_EQ(MeasureLevel(f, &h, 255), 0) << bits;
    }
}

TEST(MeasureLevel, CountComesFromBufferLength) {
    std::vector<std::uint8_t> data(16, 127);
    data[0] = 0;
    data[2] = 0;
    TWaveFormatBlock f = PcmWaveFormat(44100, 1, 8);
    WAVEHDR h = Header(data, 7);
    h.dwBytesRecorded = 16; // never read
    EXPECT_EQ(MeasureLevel(f, &h, 255), 0);
    h.dwBufferLength = 8; // exactly one byte, offset 0
    EXPECT_EQ(MeasureLevel(f, &h, 255), 255);
    data[0] = 127;
    EXPECT_EQ(MeasureLevel(f, &h, 255), 0); // offset 2 does not count with n = 1
}

TEST(MeasureLevel, OnlyEvenOffsetsOfTheFirstQuarterCount) {
    struct {
        std::size_t Offset;
        std::int32_t Expected;
    } cases[] = {{0, 255},  {2, 255},  {1100, 255}, {1, 0},   {1099, 0},
                 {1101, 0}, {1102, 0}, {4406, 0},   {4407, 0}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> data(4408, 127);
        data[c.Offset] = 0;
        EXPECT_EQ(Level8(data), c.Expected) << "offset " << c.Offset;
    }
}

TEST(MeasureLevel, SilenceAndSmallMaxima) {
    EXPECT_EQ(Level8(std::vector<std::uint8_t>(4408, 128), 255), 2);
    EXPECT_EQ(Level8(std::vector<std::uint8_t>(4408, 128), 63), 0);
    EXPECT_EQ(Level8(std::vector<std::uint8_t>(4408, 0), 0), 0);
    // A meter maximum of 65,791 reaches the measurement cut to 16 bits.
    EXPECT_EQ(Level8(std::vector<std::uint8_t>(4408, 0), static_cast<std::uint16_t>(65791)), 255);
}

TEST(MeasureLevel, SixteenBitReadsEvenSamplesOnly) {
    std::vector<std::int16_t> samples(2204, 0);
    samples[3] = -32768;
    EXPECT_EQ(Level16(samples), 0);
    samples[3] = 0;
    samples[4] = -32768;
    EXPECT_EQ(Level16(samples), 255);
}

// Wide formats: the positions the count names lie past the buffer. None may be read; the
// buffers below sit exactly at the end of their allocation, so AddressSanitizer catches any
// overrun.
TEST(MeasureLevel, WideFormatsStayInsideTheBuffer) {
    for (std::uint16_t channels : {2, 4, 8}) {
        for (std::uint32_t length : {2u, 3u, 4u, 5u, 8u, 9u, 64u, 4408u}) {
            std::vector<std::uint8_t> data(length, 0x80);
            TWaveFormatBlock f = PcmWaveFormat(44100, channels, 16);
            WAVEHDR h = Header(data, length);
            EXPECT_GE(MeasureLevel(f, &h, 255), 0);
        }
    }
    for (std::uint16_t align : {5, 8, 64, 65535}) {
        for (std::uint32_t length : {1u, 2u, 7u, 8u, 9u, 4408u}) {
            std::vector<std::uint8_t> data(length, 0);
            TWaveFormatBlock f = PcmWaveFormat(44100, 1, 8);
            f.Format.nBlockAlign = align;
            WAVEHDR h = Header(data, length);
            const std::int32_t level = MeasureLevel(f, &h, 255);
            EXPECT_TRUE(level == 0 || level == 255) << align << " " << length;
        }
    }
}

TEST(WaveFormat, BlockLayout) {
    const TWaveFormatBlock block = DefaultWaveFormat();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&block);
    const std::uint8_t head[18] = {1,    0, 1, 0, 0x11, 0x2B, 0, 0,  0x11,
                                   0x2B, 0, 0, 1, 0,    8,    0, 18, 0};
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(bytes[i], head[i]) << i;
    }
    for (int i = 18; i < 129; ++i) {
        EXPECT_EQ(bytes[i], 0) << i;
    }
}

} // namespace

namespace {

// The rule read literally: scale every counted sample, round halves to even, take the
// magnitude, keep the largest.
std::int32_t ReferenceLevel(const std::vector<std::uint8_t>& data, bool eightBit, int n,
                            std::uint16_t max) {
    long double best = 0;
    for (int i = 0; i < n; ++i) {
        long double v = 0;
        if (eightBit) {
            v = (static_cast<long double>(data[2 * i]) - 127) * max / 127;
        } else {
            const auto s = static_cast<std::int16_t>(data[4 * i] | (data[4 * i + 1] << 8));
            v = static_cast<long double>(s) * max / 32768;
        }
        long double r = std::nearbyint(v); // halves to even
        best = std::max(best, std::fabs(r));
    }
    return static_cast<std::int32_t>(best);
}

TEST(MeasureLevel, MatchesTheSampleBySampleRuleOnRandomBuffers) {
    std::mt19937 random(20261216);
    for (int round = 0; round < 2000; ++round) {
        const bool eightBit = round % 2 == 0;
        const std::uint32_t length = 8 + random() % 200;
        std::vector<std::uint8_t> data(length);
        // Narrow ranges make ties and near-ties common.
        const int centre = static_cast<int>(random() % 256);
        const int spread = 1 + static_cast<int>(random() % 40);
        for (auto& b : data) {
            b = static_cast<std::uint8_t>(centre + static_cast<int>(random() % spread));
        }
        const std::uint16_t max =
            static_cast<std::uint16_t>(round % 7 == 0 ? random() % 65536 : random() % 300);
        TWaveFormatBlock f = PcmWaveFormat(44100, 1, eightBit ? 8 : 16);
        WAVEHDR h = Header(data, length);
        const int n = eightBit ? static_cast<int>(length / 8) : static_cast<int>(length * 2 / 8);
        ASSERT_EQ(MeasureLevel(f, &h, max), ReferenceLevel(data, eightBit, n, max))
            << "round " << round;
    }
}

} // namespace
