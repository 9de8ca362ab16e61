/*
 * Checks the conversions between meter levels and decibels, where level 255 is full scale: level
 * to tooltip text, dBFS to the nearest level, level to dBFS, and typed text to a number. The
 * tooltips, the nearest level and the parser run over tables in which each row becomes its own
 * test. A loop ties the two numeric conversions together by sending levels to dBFS and back.
 */
#include "core/LevelText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace orlavec;

namespace {

// The minus sign of the texts, U+2212.
const std::string kMinus = "\xE2\x88\x92";

struct TipCase {
    int Level;
    std::string Meter;
    std::string Threshold;
};

class LevelTipTest : public ::testing::TestWithParam<TipCase> {};

TEST_P(LevelTipTest, ShowsTheLevelAndItsDbfs) {
    EXPECT_EQ(LevelToolTip(GetParam().Level), GetParam().Meter);
    EXPECT_EQ(ThresholdToolTip(GetParam().Level), GetParam().Threshold);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LevelTipTest,
    ::testing::Values(
        TipCase{0, "Level 0 (silence)", "Threshold 0 (silence)"},
        TipCase{1, "Level 1 (" + kMinus + "48.1 dBFS)", "Threshold 1 (" + kMinus + "48.1 dBFS)"},
        TipCase{25, "Level 25 (" + kMinus + "20.2 dBFS)", "Threshold 25 (" + kMinus + "20.2 dBFS)"},
        TipCase{87, "Level 87 (" + kMinus + "9.3 dBFS)", "Threshold 87 (" + kMinus + "9.3 dBFS)"},
        TipCase{128, "Level 128 (" + kMinus + "6.0 dBFS)",
                "Threshold 128 (" + kMinus + "6.0 dBFS)"},
        // -0.03 dBFS rounds to a zero that carries no sign.
        TipCase{254, "Level 254 (0.0 dBFS)", "Threshold 254 (0.0 dBFS)"},
        TipCase{255, "Level 255 (0.0 dBFS)", "Threshold 255 (0.0 dBFS)"},
        TipCase{257, "Level 257 (+0.1 dBFS)", "Threshold 257 (+0.1 dBFS)"}));

struct NearestCase {
    double Dbfs;
    int Level;
};

class NearestLevelTest : public ::testing::TestWithParam<NearestCase> {};

TEST_P(NearestLevelTest, RoundsToTheScale) {
    EXPECT_EQ(LevelForDbfs(GetParam().Dbfs), GetParam().Level) << GetParam().Dbfs;
}

// Results stay within 0 to 255: -60 dBFS gives 0.255, which rounds to 0, and 3 dBFS gives about
// 360, which is held at 255.
INSTANTIATE_TEST_SUITE_P(Table, NearestLevelTest,
                         ::testing::Values(NearestCase{-12, 64}, // 255 * 10^(-12/20) = 64.05
                                           NearestCase{0, 255}, NearestCase{-0.01, 255},
                                           NearestCase{-6, 128}, NearestCase{-9.3, 87},
                                           NearestCase{-48.1, 1}, NearestCase{-60, 0},
                                           NearestCase{-1000, 0}, NearestCase{3, 255}));

TEST(LevelText, EveryLevelComesBackFromItsDbfs) {
    // Starts at 1 because level 0 has no dBFS value, as checked after the loop.
    for (int level = 1; level <= kFullScaleLevel; ++level) {
        const std::optional<double> dbfs = LevelToDbfs(level);
        // Ends the test before an empty optional could be dereferenced.
        ASSERT_TRUE(dbfs);
        EXPECT_EQ(LevelForDbfs(*dbfs), level);
    }
    EXPECT_EQ(LevelToDbfs(0), std::nullopt);
    EXPECT_EQ(LevelToDbfs(255), 0.0);
}

struct DecibelCase {
    const char* Text;
    // Holds nullopt for a text that must be refused. Exact comparison works because the fractions
    // used, all .5, are exact in binary.
    std::optional<double> Expected;
};

class ParseDecibelsTest : public ::testing::TestWithParam<DecibelCase> {};

TEST_P(ParseDecibelsTest, TakesANumberAndTheUnitOnly) {
    EXPECT_EQ(ParseDecibels(GetParam().Text), GetParam().Expected) << GetParam().Text;
}

// The unit is required, in either case, with at most an optional space before it. A sign and a
// missing leading zero are accepted; exponents, infinity, a decimal comma and a trailing space are
// not.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseDecibelsTest,
    ::testing::Values(DecibelCase{"-20dB", -20}, DecibelCase{"-20 dB", -20},
                      DecibelCase{"-12DB", -12}, DecibelCase{"-20.5dBFS", -20.5},
                      DecibelCase{"-.5db", -0.5}, DecibelCase{"0dB", 0}, DecibelCase{"+3dB", 3},
                      DecibelCase{"-20", std::nullopt}, DecibelCase{"20", std::nullopt},
                      DecibelCase{"dB", std::nullopt}, DecibelCase{"-dB", std::nullopt},
                      DecibelCase{"--20dB", std::nullopt}, DecibelCase{"-20d", std::nullopt},
                      DecibelCase{"-20dB ", std::nullopt}, DecibelCase{"-infdB", std::nullopt},
                      DecibelCase{"1e3dB", std::nullopt}, DecibelCase{"-2,5dB", std::nullopt},
                      DecibelCase{"", std::nullopt}));

} // namespace
