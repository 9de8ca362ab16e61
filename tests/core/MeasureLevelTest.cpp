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
    for (std::size_t i = 0; i < samples.size(); ++i) { // little-endian, whatever the host
        const auto u = static_cast<std::uint16_t>(samples[i]);
        data[2 * i] = static_cast<std::uint8_t>(u & 0xFF);
        data[2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
    }
    TWaveFormatBlock f = PcmWaveFormat(44100, channels, 16);
    WAVEHDR h = Header(data, static_cast<std::uint32_t>(data.size()));
    return MeasureLevel(f, &h, max);
}

struct ByteCase {
    std::uint8_t Byte;
    std::uint16_t Max;
    std::int32_t Expected;
};
class EightBitTable : public ::testing::TestWithParam<ByteCase> {};
TEST_P(EightBitTable, WholeBufferOfOneByte) {
    EXPECT_EQ(Level8(std::vector<std::uint8_t>(4408, GetParam().Byte), GetParam().Max),
              GetParam().Expected);
}
// |round((b - 128) * max / 128)|, halves to even.
INSTANTIATE_TEST_SUITE_P(
    Worked, EightBitTable,
    ::testing::Values(ByteCase{128, 255, 0}, ByteCase{127, 255, 2}, ByteCase{129, 255, 2},
                      ByteCase{0, 255, 255}, ByteCase{255, 255, 253}, ByteCase{1, 255, 253},
                      ByteCase{64, 255, 128},  // -127.5 goes to -128
                      ByteCase{192, 255, 128}, // 127.5 goes to 128
                      ByteCase{126, 255, 4}, ByteCase{130, 255, 4}, ByteCase{96, 255, 64},
                      ByteCase{160, 255, 64}, ByteCase{0, 1, 1}, ByteCase{255, 1, 1},
                      ByteCase{192, 1, 0}, // 0.5 goes to 0
                      ByteCase{64, 1, 0}, ByteCase{193, 1, 1}, ByteCase{63, 1, 1},
                      ByteCase{0, 5, 5}, ByteCase{255, 5, 5}, ByteCase{192, 5, 2}, // 2.5 goes to 2
                      ByteCase{64, 5, 2}, ByteCase{141, 5, 1}, ByteCase{140, 5, 0},
                      ByteCase{128, 63, 0}, ByteCase{0, 63, 63}, ByteCase{255, 63, 63},
                      ByteCase{129, 63, 0}, ByteCase{130, 63, 1},
                      ByteCase{192, 63, 32}, // 31.5 goes to 32
                      ByteCase{64, 63, 32}, ByteCase{0, 65535, 65535}, ByteCase{255, 65535, 65023},
                      ByteCase{127, 65535, 512}, ByteCase{129, 65535, 512}, ByteCase{128, 65535, 0},
                      ByteCase{192, 65535, 32768}, ByteCase{0, 0, 0}, ByteCase{255, 0, 0}));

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
// |round(s * max / 32768)|, halves to even.
INSTANTIATE_TEST_SUITE_P(
    Worked, SixteenBitTable,
    ::testing::Values(SampleCase{-32768, 255, 255}, SampleCase{32767, 255, 255},
                      SampleCase{16384, 255, 128}, // 127.5 goes to 128
                      SampleCase{-16384, 255, 128}, SampleCase{193, 255, 2},
                      SampleCase{192, 255, 1}, SampleCase{128, 255, 1}, SampleCase{64, 255, 0},
                      SampleCase{0, 255, 0}, SampleCase{16384, 1, 0}, // 0.5 goes to 0
                      SampleCase{-16384, 1, 0}, SampleCase{32767, 1, 1}, SampleCase{-32768, 1, 1},
                      SampleCase{16384, 5, 2}, // 2.5 goes to 2
                      SampleCase{16384, 63, 32}, SampleCase{128, 63, 0}, SampleCase{-32768, 63, 63},
                      SampleCase{-32768, 65535, 65535}, SampleCase{32767, 65535, 65533},
                      SampleCase{-16384, 65535, 32768}, SampleCase{1, 65535, 2},
                      SampleCase{-1, 65535, 2}, SampleCase{-32768, 0, 0}));

TEST(MeasureLevel, OtherFormatsReadZero) {
    std::vector<std::uint8_t> data(4408, 0);
    WAVEHDR h = Header(data, 4408);
    TWaveFormatBlock f = PcmWaveFormat(44100, 1, 8);
    f.Format.wFormatTag = 2;
    EXPECT_EQ(MeasureLevel(f, &h, 255), 0);
    for (std::uint16_t bits : {0, 4, 12, 24, 32}) {
        f = PcmWaveFormat(44100, 1, 8);
        f.Format.wBitsPerSample = bits;
        EXPECT_EQ(MeasureLevel(f, &h, 255), 0) << bits;
    }
}

// One loud sample anywhere in a silent buffer sets the level: every byte of an 8-bit
// buffer and every sample of every channel of a 16-bit one counts.
TEST(MeasureLevel, EverySampleOfTheBufferCounts) {
    for (std::size_t offset : {0, 1, 2, 31, 32, 63, 64, 1100, 1101, 1102, 2203, 4406, 4407}) {
        std::vector<std::uint8_t> data(4408, 128);
        data[offset] = 0;
        EXPECT_EQ(Level8(data), 255) << "offset " << offset;
        data[offset] = 255;
        EXPECT_EQ(Level8(data), 253) << "offset " << offset;
    }
    for (std::uint16_t channels : {1, 2, 4, 8}) {
        for (std::size_t index : {0, 1, 2, 3, 15, 16, 1101, 2202, 2203}) {
            std::vector<std::int16_t> samples(2204, 0);
            samples[index] = -32768;
            EXPECT_EQ(Level16(samples, 255, channels), 255) << channels << " " << index;
            samples[index] = 32767;
            EXPECT_EQ(Level16(samples, 255, channels), 255) << channels << " " << index;
        }
    }
    // The block alignment plays no part.
    for (std::uint16_t align : {0, 2, 5, 64, 65535}) {
        std::vector<std::uint8_t> data(4408, 128);
        data[4407] = 0;
        EXPECT_EQ(Level8(data, 255, align), 255) << align;
    }
}

// Every length, across the widths the pass works in: a loud byte is found wherever it is,
// and silence of any length reads 0. The buffers end exactly at their allocation, so
// AddressSanitizer catches a read past them.
TEST(MeasureLevel, EveryLengthAndPosition) {
    for (std::uint32_t length = 0; length <= 140; ++length) {
        std::vector<std::uint8_t> data(length, 128);
        EXPECT_EQ(Level8(data), 0) << length;
        for (std::uint32_t at = 0; at < length; ++at) {
            data[at] = 1;
            EXPECT_EQ(Level8(data), 253) << length << " " << at;
            data[at] = 128;
        }
        std::vector<std::int16_t> samples(length, 0);
        EXPECT_EQ(Level16(samples), 0) << length;
        for (std::uint32_t at = 0; at < length; ++at) {
            samples[at] = -16384;
            EXPECT_EQ(Level16(samples), 128) << length << " " << at;
            samples[at] = 0;
        }
    }
}

TEST(MeasureLevel, OnlyTheBufferLengthCounts) {
    std::vector<std::uint8_t> data(4408, 128);
    data[4000] = 0;
    TWaveFormatBlock f = PcmWaveFormat(44100, 1, 8);
    WAVEHDR h = Header(data, 4000);
    h.dwBytesRecorded = 4408; // never read
    EXPECT_EQ(MeasureLevel(f, &h, 255), 0);
    h.dwBufferLength = 4001;
    EXPECT_EQ(MeasureLevel(f, &h, 255), 255);
    h.dwBufferLength = 0;
    h.dwBytesRecorded = 0;
    EXPECT_EQ(MeasureLevel(f, &h, 255), 0);
}

// 16-bit: whole samples only. The odd last byte would read 256 as the low half of a sample.
TEST(MeasureLevel, AHalfSampleAtTheEndIsNotRead) {
    for (std::uint32_t length : {1u, 3u, 65u, 4407u}) {
        std::vector<std::uint8_t> data(length, 0);
        data[length - 1] = 0x80;
        TWaveFormatBlock f = PcmWaveFormat(44100, 1, 16);
        WAVEHDR h = Header(data, length);
        EXPECT_EQ(MeasureLevel(f, &h, 65535), 0) << length;
    }
}

TEST(MeasureLevel, SilenceAndSmallMaxima) {
    for (std::uint16_t max : {0, 1, 5, 63, 255, 65535}) {
        EXPECT_EQ(Level8(std::vector<std::uint8_t>(4408, 128), max), 0) << max;
        EXPECT_EQ(Level16(std::vector<std::int16_t>(2204, 0), max), 0) << max;
    }
    EXPECT_EQ(Level8(std::vector<std::uint8_t>(4408, 0), 0), 0);
    // A meter maximum of 65,791 reaches the measurement cut to 16 bits.
    EXPECT_EQ(Level8(std::vector<std::uint8_t>(4408, 0), static_cast<std::uint16_t>(65791)), 255);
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

// The rule read literally: scale every whole sample, round halves to even, take the
// magnitude, keep the largest, starting from 0. Both divisors are powers of two, so the
// long double quotient is exact and nearbyint rounds it as the rule does.
std::int32_t ReferenceLevel(const std::uint8_t* data, std::uint32_t length, bool eightBit,
                            std::uint16_t max) {
    long double best = 0;
    const std::uint32_t n = eightBit ? length : length / 2;
    for (std::uint32_t i = 0; i < n; ++i) {
        long double v = 0;
        if (eightBit) {
            v = (static_cast<long double>(data[i]) - 128) * max / 128;
        } else {
            const auto s = static_cast<std::int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
            v = static_cast<long double>(s) * max / 32768;
        }
        best = std::max(best, std::fabs(std::nearbyint(v)));
    }
    return static_cast<std::int32_t>(best);
}

TEST(MeasureLevel, MatchesTheSampleBySampleRuleOnRandomBuffers) {
    std::mt19937 random(20261216);
    for (int round = 0; round < 4000; ++round) {
        const bool eightBit = round % 2 == 0;
        const std::uint32_t length =
            round % 10 == 0 ? 4300 + random() % 200 : static_cast<std::uint32_t>(random() % 300);
        // The samples start at any alignment; the buffer still ends at its allocation.
        const std::size_t skew = random() % 32;
        std::vector<std::uint8_t> data(skew + length);
        // Narrow ranges make ties and near-ties common; a sample far from them, placed at
        // random, must still be found.
        const int centre = static_cast<int>(random() % 256);
        const int spread = 1 + static_cast<int>(random() % 40);
        for (auto& b : data) {
            b = static_cast<std::uint8_t>(centre + static_cast<int>(random() % spread));
        }
        if (length > 0 && round % 3 == 0) {
            data[skew + random() % length] = static_cast<std::uint8_t>(random());
        }
        const std::uint16_t max =
            static_cast<std::uint16_t>(round % 7 == 0 ? random() % 65536 : random() % 300);
        const auto channels = static_cast<std::uint16_t>(1 + random() % 2);
        TWaveFormatBlock f = PcmWaveFormat(44100, channels, eightBit ? 8 : 16);
        WAVEHDR h{};
        h.lpData = data.data() + skew;
        h.dwBufferLength = length;
        ASSERT_EQ(MeasureLevel(f, &h, max), ReferenceLevel(h.lpData, length, eightBit, max))
            << "round " << round << ", length " << length << ", max " << max;
    }
}

} // namespace
