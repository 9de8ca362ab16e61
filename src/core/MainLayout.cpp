/*
 * Computes the bounds of the main window's controls from the client size alone. Each call starts
 * from the designed bounds, so repeated resizes accumulate no rounding error.
 */
#include "core/MainLayout.h"

namespace orlavec {

namespace {

// A control designed at left 5 gets 221 - 10 = 211 pixels in a client 221 wide.
TBounds Stretched(TBounds design, int clientWidth) {
    design.Width = clientWidth - 2 * design.Left;
    return design;
}

} // namespace

TMainLayout FormResizeLayout(int clientWidth, int clientHeight) {
    TMainLayout l{};
    l.ComboBox1 = Stretched(kComboBox1Design, clientWidth);
    l.VuMeter1 = Stretched(kVuMeter1Design, clientWidth);
    l.TrackBar1 = Stretched(kTrackBar1Design, clientWidth);
    l.ListView1 = Stretched(kListView1Design, clientWidth);
    l.Memo1 = Stretched(kMemo1Design, clientWidth);
    l.Memo1.Height = clientHeight - l.Memo1.Top - 5;
    l.Panel1 = Stretched(kPanel1Design, clientWidth);
    // The panel draws its bevel inside its own area, so its client width is its width.
    const int buttonWidth = (l.Panel1.Width - 2 * kRecordButtonDesign.Left) / 3;
    // The division's remainder stays free at the right: a panel 211 wide gives (211 - 2) / 3 = 69,
    // so the buttons start at 1, 70 and 139.
    l.RecordButton = kRecordButtonDesign;
    l.RecordButton.Width = buttonWidth;
    l.MixerInputButton = kMixerInputButtonDesign;
    l.MixerInputButton.Width = buttonWidth;
    l.MixerInputButton.Left = l.RecordButton.Left + buttonWidth;
    l.AboutButton = kAboutButtonDesign;
    l.AboutButton.Width = buttonWidth;
    l.AboutButton.Left = l.RecordButton.Left + 2 * buttonWidth;
    return l;
}

} // namespace orlavec
