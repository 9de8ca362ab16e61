#pragma once

// Where the main window's resize puts its controls: every control keeps its left and top,
// the wide ones end as far from the right edge as they start from the left, the log takes
// the remaining height and the three buttons share the panel in equal widths.
namespace orlavec {

struct TBounds {
    int Left;
    int Top;
    int Width;
    int Height;
    bool operator==(const TBounds&) const = default;
};

// Designed bounds, in the window's client area (the buttons in the panel's).
inline constexpr TBounds kPanel1Design{5, 5, 211, 27};
inline constexpr TBounds kRecordButtonDesign{1, 1, 66, 25};
inline constexpr TBounds kMixerInputButtonDesign{71, 1, 66, 25};
inline constexpr TBounds kAboutButtonDesign{141, 1, 66, 25};
inline constexpr TBounds kComboBox1Design{5, 35, 211, 21};
inline constexpr TBounds kVuMeter1Design{5, 60, 211, 21};
inline constexpr TBounds kTrackBar1Design{1, 81, 220, 20};
inline constexpr TBounds kListView1Design{5, 105, 211, 61};
inline constexpr TBounds kMemo1Design{5, 170, 211, 56};

struct TMainLayout {
    TBounds Panel1, RecordButton, MixerInputButton, AboutButton, ComboBox1, VuMeter1, TrackBar1,
        ListView1, Memo1;
};

// No lower bound: a window made very small gets zero or negative sizes, which the widgets
// then treat as empty.
TMainLayout FormResizeLayout(int clientWidth, int clientHeight);

} // namespace orlavec
