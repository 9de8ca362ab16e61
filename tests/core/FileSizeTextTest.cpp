/*
 * Runs a table of byte counts and separators through the size formatter and compares the whole
 * text. The unit follows the number of decimal digits, not the 1024 boundary: 1000 has four
 * digits, so it already reads 0.98 Ko (1000 / 1024 = 0.977).
 */
#include "core/FileSizeText.h"

#include <gtest/gtest.h>

using namespace orlavec;

namespace {

struct SizeCase {
    std::int64_t Size;
    const char* Decimal;
    const char* Thousands;
    const char* Expected;
};

class FileSizeTextTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FileSizeTextTest, ScalesByDigitCount) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(FileSizeText(c.Size, c.Decimal, c.Thousands), c.Expected) << c.Size;
}

// Two decimals below 100 and one from there up: 12345 / 1024 gives 12.06, 498688 / 1024 gives
// 487.0. Thirteen digits still scale, fourteen give an empty text. Negative sizes stay in bytes,
// and there the thousands separator shows.
INSTANTIATE_TEST_SUITE_P(
    Table, FileSizeTextTest,
    ::testing::Values(SizeCase{999999, ".", "", "976.6 Ko"}, SizeCase{1000000, ".", "", "0.95 Mo"},
                      SizeCase{12345, ".", "", "12.06 Ko"},
                      SizeCase{12345, ",", "\xE2\x80\xAF", "12,06 Ko"},
                      SizeCase{498688, ".", "", "487.0 Ko"}, SizeCase{498688, ",", "", "487,0 Ko"},
                      SizeCase{1500000, ".", "", "1.43 Mo"},
                      SizeCase{123456789, ".", "", "117.7 Mo"}, SizeCase{1000, ".", "", "0.98 Ko"},
                      // 1152 / 1024 is exactly 1.125: the half goes up.
                      SizeCase{1152, ".", "", "1.13 Ko"}, SizeCase{2147483647, ".", "", "2.00 Go"},
                      SizeCase{1000000000000, ".", "", "0.91 To"},
                      SizeCase{9999999999999, ".", "", "9.09 To"},
                      SizeCase{10000000000000, ".", "", ""}, SizeCase{0, ".", "", "0.00    o"},
                      SizeCase{7, ".", "", "7.00    o"}, SizeCase{42, ".", "", "42.00    o"},
                      SizeCase{999, ".", "", "999.0    o"}, SizeCase{-1, ",", " ", "-1,00    o"},
                      SizeCase{-1234567, ",", ".", "-1.234.567,00    o"}));

} // namespace
