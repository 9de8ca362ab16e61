/*
 * Checks how a requested window rectangle is pulled onto the edges of a fixed work area.
 * MagnetAdjust is tried on moves and on size changes, with the snap distance and minimum size set
 * by each row. PlaceWindow is tried with a distance of 10, and must also turn unusable sizes into
 * ones that fit. Whole rectangles are compared, so a coordinate that should stay put is checked
 * too.
 */
#include "core/MagneticSnap.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

using namespace orlavec;

namespace orlavec {
// Has to live in the namespace of TWindowPos, where GoogleTest finds it by argument-dependent
// lookup and uses it to print failed comparisons.
void PrintTo(const TWindowPos& p, std::ostream* os) {
    *os << "{x " << p.X << ", y " << p.Y << ", cx " << p.CX << ", cy " << p.CY << "}";
}
} // namespace orlavec

namespace {

// A 1024 x 768 screen less a 30-pixel taskbar at the bottom.
constexpr TWorkArea kWork{0, 0, 1024, 738};

struct SnapCase {
    // Becomes the suffix of the test name, so it must be unique and hold no spaces or punctuation.
    const char* Name;
    TWindowPos Requested;
    // The distance is inclusive: with 10, a left edge at 10 snaps to 0 and one at 11 stays. With
    // 0, an edge beyond the work area is still pulled back.
    int Delta;
    // False moves the window and keeps its size. True moves only the edge concerned: x 8 with
    // width 353 becomes x 0 with width 361, so the right edge stays at 361.
    bool Sizing;
    TWindowPos Expected;
    // Rows that leave this out pass a value-initialised minimum.
    TWindowSize Minimum = {};
};

class MagnetAdjustTest : public ::testing::TestWithParam<SnapCase> {};

TEST_P(MagnetAdjustTest, PullsEdgesOntoTheWorkArea) {
    const SnapCase& c = GetParam();
    EXPECT_EQ(MagnetAdjust(c.Requested, kWork, c.Delta, c.Sizing, c.Minimum), c.Expected);
}

constexpr TWindowSize kSmallest{150, 120};

// The far edge is handled after the near one, so it wins when both apply: at width 1100, x 5 ends
// at 1024 - 1100 = -76. Near the right edge, 753 + 261 = 1014 is 10 short of 1024, so x becomes
// 763. When sizing, x 900 would leave a width of 124, below the minimum of 150, so the window
// moves to 1024 - 300 = 724 instead. At x 874 exactly 150 remains, which is allowed. A window
// already smaller than the minimum is moved but not enlarged.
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
                 {724, 738 - INT_MAX, 300, INT_MAX}},
        // A size change that would go below the minimum moves the window instead.
        SnapCase{"SizingRightWouldShrinkBelowTheMinimum",
                 {900, 174, 300, 260},
                 10,
                 true,
                 {724, 174, 300, 260},
                 kSmallest},
        SnapCase{"SizingRightFromBeyondTheScreen",
                 {1800, 174, 300, 260},
                 10,
                 true,
                 {724, 174, 300, 260},
                 kSmallest},
        SnapCase{"SizingLeftFromFarBeyondTheScreen",
                 {-400, 174, 300, 260},
                 10,
                 true,
                 {0, 174, 300, 260},
                 kSmallest},
        SnapCase{"SizingBottomFromBelowTheScreen",
                 {421, 900, 261, 260},
                 10,
                 true,
                 {421, 478, 261, 260},
                 kSmallest},
        SnapCase{"SizingAboveTheMinimumStillSizes",
                 {800, 174, 300, 260},
                 10,
                 true,
                 {800, 174, 224, 260},
                 kSmallest},
        SnapCase{
            "SizingOnTheMinimum", {874, 174, 300, 260}, 10, true, {874, 174, 150, 260}, kSmallest},
        SnapCase{"SizingOfAWindowAlreadyBelowTheMinimum",
                 {950, 174, 100, 100},
                 10,
                 true,
                 {924, 174, 100, 100},
                 kSmallest}),
    [](const auto& info) { return std::string(info.param.Name); });

struct PlaceCase {
    const char* Name;
    TWindowPos Wanted;
    TWindowPos Expected;
};

class PlaceWindowTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceWindowTest, KeepsTheSizeAndMovesIntoTheWorkArea) {
    EXPECT_EQ(PlaceWindow(GetParam().Wanted, kWork, 10, kSmallest), GetParam().Expected);
}

// Sizes are brought between the minimum and the work area before the position is settled. In the
// last row the width is cut to 1024 and the height raised to 120, so y becomes 738 - 120 = 618.
INSTANTIATE_TEST_SUITE_P(
    Table, PlaceWindowTest,
    ::testing::Values(
        PlaceCase{"Inside", {200, 120, 300, 330}, {200, 120, 300, 330}},
        PlaceCase{"NearTheEdgesPulled", {5, 4, 300, 330}, {0, 0, 300, 330}},
        PlaceCase{"BeyondTheRight", {1800, 174, 261, 260}, {763, 174, 261, 260}},
        PlaceCase{"BeyondTheLeft", {-400, 174, 261, 260}, {0, 174, 261, 260}},
        PlaceCase{"BelowTheBottom", {421, 900, 261, 260}, {421, 478, 261, 260}},
        PlaceCase{"AcrossTheRightEdge", {900, 174, 300, 260}, {724, 174, 300, 260}},
        PlaceCase{"NoSize", {421, 174, 0, 0}, {421, 174, 150, 120}},
        PlaceCase{"NegativeSize", {421, 174, -5, -300}, {421, 174, 150, 120}},
        PlaceCase{"LargerThanTheScreen", {421, 174, 32767, 32767}, {0, 0, 1024, 738}},
        PlaceCase{"ExtremeNumbers", {INT_MIN, INT_MAX, INT_MAX, INT_MIN}, {0, 618, 1024, 120}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Here the minimum beats the work area, so the window cannot fit. Unlike an oversized move in
// MagnetAdjust, the top left corner wins and the overflow goes to the right and bottom.
TEST(PlaceWindowTest, AMinimumLargerThanTheWorkAreaKeepsTheTopLeftCornerInside) {
    EXPECT_EQ(PlaceWindow({300, 300, 100, 100}, kWork, 10, {2000, 900}),
              (TWindowPos{0, 0, 2000, 900}));
}

} // namespace
