/*
 * Checks the control positions computed from a window's width and height, first in full for one
 * size and then by formula for wider and very small ones.
 */
#include "core/MainLayout.h"

#include <gtest/gtest.h>

using namespace orlavec;

namespace {

// Buttons share the panel width less 2: (211 - 2) / 3 gives 69 and leaves 2 over.
TEST(FormResizeLayout, WorkedExample) {
    const TMainLayout l = FormResizeLayout(221, 233);
    EXPECT_EQ(l.ComboBox1, (TBounds{5, 35, 211, 21}));
    EXPECT_EQ(l.VuMeter1, (TBounds{5, 60, 211, 21}));
    EXPECT_EQ(l.TrackBar1, (TBounds{1, 81, 219, 20}));
    EXPECT_EQ(l.ListView1, (TBounds{5, 105, 211, 61}));
    EXPECT_EQ(l.Memo1, (TBounds{5, 170, 211, 58}));
    EXPECT_EQ(l.Panel1, (TBounds{5, 5, 211, 27}));
    EXPECT_EQ(l.RecordButton, (TBounds{1, 1, 69, 25}));
    EXPECT_EQ(l.MixerInputButton, (TBounds{70, 1, 69, 25}));
    EXPECT_EQ(l.AboutButton, (TBounds{139, 1, 69, 25}));
    // The remainder of the division stays free at the right of the panel.
    EXPECT_EQ(l.AboutButton.Left + l.AboutButton.Width, 208);
}

// Small sizes are not clamped: the memo height is H - 175, and at width 0 a button is (0 - 12) / 3
// = -4 wide.
TEST(FormResizeLayout, WiderAndTinyWindows) {
    struct {
        int W, H, Button, MemoHeight;
    } cases[] = {{400, 500, 129, 325}, {222, 175, 70, 0}, {12, 10, 0, -165}, {0, 0, -4, -175}};
    for (const auto& c : cases) {
        const TMainLayout l = FormResizeLayout(c.W, c.H);
        EXPECT_EQ(l.RecordButton.Width, c.Button) << c.W;
        EXPECT_EQ(l.AboutButton.Left, 1 + 2 * c.Button) << c.W;
        EXPECT_EQ(l.Memo1.Height, c.MemoHeight) << c.H;
        EXPECT_EQ(l.TrackBar1.Width, c.W - 2) << c.W;
        EXPECT_EQ(l.Memo1.Width, c.W - 10) << c.W;
    }
}

} // namespace
