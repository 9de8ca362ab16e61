/*
 * Checks the conversions between delay texts and milliseconds with one table per function.
 * ParseTimeSpan reads the fixed-width form and gives 0 for text it cannot read, while
 * ParseDelayArgument also takes short forms such as 1m30s and answers nullopt for a refusal.
 * StepTimeSpan changes one digit of the text at a caret, with carry. TimeSpanText writes the fixed
 * form, and its test reads the result back through ParseTimeSpan.
 */
#include "core/TimeSpan.h"

#include <gtest/gtest.h>

#include <optional>

using namespace orlavec;

namespace {

struct ParseCase {
    const char* Text;
    double Expected;
};

class ParseTimeSpanTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTimeSpanTest, Converts) {
    EXPECT_EQ(ParseTimeSpan(GetParam().Text), GetParam().Expected) << '"' << GetParam().Text << '"';
}

// Fields are taken by position, so the separators do not matter and 00:00:05.000 reads as 5000.
// Values are not limited to clock ranges: 75 minutes give 4500000. One unreadable field makes the
// whole result 0, as 00h00m05s00_ms shows, where the 5 seconds are lost too. A sign applies to its
// own field, and $ starts a hexadecimal number, so $A hours are 36000000.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseTimeSpanTest,
    ::testing::Values(ParseCase{"00h00m05s000ms", 5000}, ParseCase{"00h00m00s100ms", 100},
                      ParseCase{"99h99m99s999ms", 362439999}, ParseCase{"00h75m00s000ms", 4500000},
                      ParseCase{" 1h00m00s000ms", 3600000}, // the blank of an empty first digit
                      ParseCase{"1 h00m00s000ms", 0},       // a blank after a digit fails
                      ParseCase{"", 0}, ParseCase{"00h00m05s", 0}, ParseCase{"00h00m05s0", 5000},
                      ParseCase{"-1h00m00s000ms", -3600000}, ParseCase{"+1h00m00s000ms", 3600000},
                      ParseCase{"0xh00m00s000ms", 0}, ParseCase{"00h0am00s000ms", 0},
                      ParseCase{"00h00m05s00_ms", 0}, ParseCase{"00:00:05.000", 5000},
                      ParseCase{"$Ah00m00s000ms", 36000000}, ParseCase{"00h00m00s$ffms", 255},
                      ParseCase{"  h00m00s000ms", 0}, ParseCase{"-h00m00s000ms", 0},
                      ParseCase{"$h00m00s000ms", 0}, ParseCase{"00h-5m00s000ms", -300000},
                      ParseCase{"00h00m00s-99ms", -99}, ParseCase{"00h00m00s 99ms", 99}));

struct DelayArgCase {
    const char* Text;
    // Keeps a refusal (nullopt) apart from a valid delay of zero such as "0s".
    std::optional<double> Expected;
};

class DelayArgumentTest : public ::testing::TestWithParam<DelayArgCase> {};

TEST_P(DelayArgumentTest, AcceptsTimeSpansAndUnitsOnly) {
    EXPECT_EQ(ParseDelayArgument(GetParam().Text), GetParam().Expected) << GetParam().Text;
}

// In the short form each number needs a unit, and units must go from large to small without
// repeats: 1h2m3s4ms is 3600000 + 120000 + 3000 + 4 = 3723004, but 5s1m and 5s5s are refused.
// Signs, fractions, hexadecimal and oversized values are refused as well.
INSTANTIATE_TEST_SUITE_P(
    Table, DelayArgumentTest,
    ::testing::Values(DelayArgCase{"00h00m05s000ms", 5000}, DelayArgCase{" 1h00m00s000ms", 3600000},
                      DelayArgCase{"5s", 5000}, DelayArgCase{"250ms", 250},
                      DelayArgCase{"1m30s", 90000}, DelayArgCase{"2h", 7200000},
                      DelayArgCase{"1h2m3s4ms", 3723004}, DelayArgCase{"0s", 0},
                      DelayArgCase{"", std::nullopt}, DelayArgCase{"5", std::nullopt},
                      DelayArgCase{"s", std::nullopt}, DelayArgCase{"5x", std::nullopt},
                      DelayArgCase{"5s1m", std::nullopt}, DelayArgCase{"5s5s", std::nullopt},
                      DelayArgCase{"-5s", std::nullopt}, DelayArgCase{"1.5s", std::nullopt},
                      DelayArgCase{"-1h00m00s000ms", std::nullopt},
                      DelayArgCase{"0xh00m00s000ms", std::nullopt},
                      DelayArgCase{"9999999h", std::nullopt}));

struct StepCase {
    const char* Text;
    // Zero-based index of the character to step: 7 is the last digit of the seconds.
    int Caret;
    TStepKey Key;
    const char* Expected;
};

class StepTimeSpanTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepTimeSpanTest, StepsLikeAnOdometer) {
    const StepCase& c = GetParam();
    const TStepResult r = StepTimeSpan(c.Text, c.Caret, c.Key);
    EXPECT_EQ(r.Text, c.Expected) << c.Text << " at " << c.Caret;
    // The caret stays where it was, even when a carry changes digits to its left.
    EXPECT_EQ(r.Caret, c.Caret);
}

constexpr auto Up = TStepKey::Up;
constexpr auto Down = TStepKey::Down;

// A digit passing its limit returns to 0 and carries left: 59s stepped up at index 7 becomes
// 01m00s, and one step down from all zeros borrows through to 23h59m59s999ms. The units of the
// hours turn at 3 whatever the tens, so 03h goes up to 10h and 10h goes down to 03h. A blank or
// underscore counts as 0. Carets on a letter or outside the text change nothing, nor does a text
// that ends before the caret.
INSTANTIATE_TEST_SUITE_P(
    Table, StepTimeSpanTest,
    ::testing::Values(StepCase{"00h00m00s000ms", 11, Down, "23h59m59s999ms"},
                      StepCase{"23h59m59s999ms", 11, Up, "00h00m00s000ms"},
                      StepCase{"00h00m59s000ms", 7, Up, "00h01m00s000ms"},
                      StepCase{"03h00m00s000ms", 1, Up, "10h00m00s000ms"},
                      StepCase{"23h00m00s000ms", 0, Up, "03h00m00s000ms"},
                      StepCase{"05h00m00s000ms", 1, Up, "10h00m00s000ms"}, // above the units' limit
                      StepCase{"10h00m00s000ms", 1, Down, "03h00m00s000ms"},
                      StepCase{"00h90m00s000ms", 3, Up, "01h00m00s000ms"},
                      StepCase{"00h90m00s000ms", 3, Down, "00h80m00s000ms"},
                      StepCase{" 0h00m00s000ms", 0, Up, "10h00m00s000ms"},
                      StepCase{" 0h00m00s000ms", 0, Down, "20h00m00s000ms"},
                      StepCase{"_0h00m00s000ms", 0, Up, "10h00m00s000ms"},
                      StepCase{"00h00m00s0_0ms", 10, Up, "00h00m00s010ms"},
                      StepCase{"00h00m05s000ms", 7, Down, "00h00m04s000ms"},
                      StepCase{"00h00m00s000ms", 2, Up, "00h00m00s000ms"},
                      StepCase{"00h00m00s000ms", 5, Down, "00h00m00s000ms"},
                      StepCase{"00h00m00s000ms", 8, Up, "00h00m00s000ms"},
                      StepCase{"00h00m00s000ms", 12, Up, "00h00m00s000ms"},
                      StepCase{"00h00m00s000ms", 13, Up, "00h00m00s000ms"},
                      StepCase{"00h00m00s000ms", 14, Up, "00h00m00s000ms"},
                      StepCase{"00h00m00s000ms", -1, Up, "00h00m00s000ms"},
                      StepCase{"00h00m00s000ms", 4, TStepKey::Other, "00h00m00s000ms"},
                      StepCase{"00h00", 4, Up, "00h01"}, StepCase{"00h0", 4, Up, "00h0"}));

struct TextCase {
    double Ms;
    std::optional<std::string> Expected;
};

class TimeSpanTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TimeSpanTextTest, WritesFourteenCharactersOrNothing) {
    EXPECT_EQ(TimeSpanText(GetParam().Ms), GetParam().Expected) << GetParam().Ms;
    // The text must read back as the rounded delay, which ties writer and parser to the same
    // layout.
    if (GetParam().Expected) {
        EXPECT_EQ(ParseTimeSpan(*GetParam().Expected), RoundDelay(GetParam().Ms));
    }
}

// Two digits of hours set the upper bound: 359999999 is the last value that fits, and 360000000
// would be 100 hours. Out of range, negative values included, gives nullopt instead of a shortened
// text.
INSTANTIATE_TEST_SUITE_P(
    Table, TimeSpanTextTest,
    ::testing::Values(TextCase{0, "00h00m00s000ms"}, TextCase{5000, "00h00m05s000ms"},
                      TextCase{3723004, "01h02m03s004ms"}, TextCase{90000, "00h01m30s000ms"},
                      TextCase{359999999, "99h59m59s999ms"}, TextCase{360000000, std::nullopt},
                      TextCase{-1, std::nullopt}));

} // namespace
