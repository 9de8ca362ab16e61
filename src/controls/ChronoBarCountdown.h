#pragma once

#include "controls/ChronoBar.h"
#include "core/SignalDetector.h"

#include <QPointer>

namespace orlavec {

// Lets the detector drive an event row's chrono bar. The bar belongs to the event table and
// may go first: from then on reads give 0 and writes are dropped.
class TChronoBarCountdown final : public TCountdownBar {
public:
    explicit TChronoBarCountdown(TChronoBar* bar) : FBar(bar) {}

    TChronoBar* Bar() const { return FBar; }

    double Position() const override { return FBar ? FBar->Position() : 0; }
    void SetPosition(double value) override;
    double Duration() const override { return FBar ? FBar->Duration() : 0; }
    void SetDuration(double value) override;
    TColor ProgressColor() const override { return FBar ? FBar->ProgressColor() : clBlack; }
    void SetProgressColor(TColor value) override;

private:
    QPointer<TChronoBar> FBar;
};

} // namespace orlavec
