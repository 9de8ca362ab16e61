#include "core/MagneticSnap.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

using namespace orlavec;

namespace orlavec {
void PrintTo(const TWindowPos& p, std::ostream* os) {
    *os << "{x " << p.X << ", y " << p.Y << ", cx " << p.CX << ", cy " << p.CY << "}";
}
} // namespace orlavec

namespace {

// A 1024 x 768 screen less a 30-pixel taskbar at the bottom.
constexpr TWorkArea kWork{0, 0, 1024, 738};

struct SnapCase {
    const char* Name;
    TWindowPos Requested;
    int Delta;
    bool Sizing;
    TWindowPos Expected;
};

class MagnetAdjustTest : public ::testing::TestWithParam<SnapCase> {};

TEST_P(MagnetAdjustTest, PullsEdgesOntoTheWorkArea) {
    const SnapCase& c = GetParam();
    EXPECT_EQ(MagnetAdjust(c.Requested, kWork, c.Delta, c.Sizing), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MagnetAdjustTest,
    ::testing::Values(
        SnapCase{"LeftWithinDelta", {10, 100, 261, 260}, 10, false, {0, 100, 261, 260}},
        SnapCase{"LeftJustOutside", {11, 100, 261, 260}, 10, false, {11, 100, 261, 260}},
        SnapCase{"PastLeft", {-50, 100, 261, 260}, 10, false, {0, 100, 261, 260}},
        SnapCase{"RightWithinDelta", {753, 100, 261, 260}, 10, false, {763, 100, 261, 260}},
        SnapCase{"RightJustOutside", {752, 100, 261, 260}, 10, false, {752, 100, 261, 260}},
        SnapCase{"BottomWithinDelta", {100, 470, 261, 260}, 10, false, {100, 478, 261, 260}},
        SnapCase{"TopWithinDelta", {100, 10, 261, 260}, 10, false, {100, 0, 261, 260}},
        SnapCase{"TopJustOutside", {100, 11, 261, 260}, 10, false, {100, 11, 261, 260}},
        SnapCase{
            "WiderThanTheAreaRightWins", {5, 100, 1100, 260}, 10, false, {-76, 100, 1100, 260}},
        SnapCase{"SizingLeftKeepsRightEdge", {8, 100, 353, 260}, 10, true, {0, 100, 361, 260}},
        SnapCase{"SizingRightStretchesToEdge", {5, 100, 1015, 260}, 10, true, {0, 100, 1024, 260}},
        SnapCase{"SizingTopKeepsBottomEdge", {100, 4, 261, 300}, 10, true, {100, 0, 261, 304}},
        SnapCase{
            "SizingBottomStretchesToEdge", {100, 200, 261, 530}, 10, true, {100, 200, 261, 538}},
        SnapCase{"SizingTooBigBothWays", {-20, -20, 2000, 2000}, 10, true, {0, 0, 1024, 738}},
        SnapCase{
            "MoveFarOutsidePulledBack", {2000, 1500, 261, 260}, 10, false, {763, 478, 261, 260}},
        SnapCase{"CornerMove", {1, 1, 261, 260}, 10, false, {0, 0, 261, 260}},
        SnapCase{"NoDeltaOnEdge", {0, 0, 261, 260}, 0, false, {0, 0, 261, 260}},
        SnapCase{"NoDeltaNearEdge", {1, 1, 261, 260}, 0, false, {1, 1, 261, 260}},
        SnapCase{"NoDeltaBeyondEdge", {-3, 760, 261, 260}, 0, false, {0, 478, 261, 260}},
        SnapCase{"NoDeltaRightOnEdge", {763, 100, 261, 260}, 0, false, {763, 100, 261, 260}},
        SnapCase{"HugeCoordinatesDoNotOverflow",
                 {INT_MAX, INT_MIN, 300, INT_MAX},
                 10,
                 false,
                 {724, 738 - INT_MAX, 300, INT_MAX}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
