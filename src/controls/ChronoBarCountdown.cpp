/*
 * Setters that pass position, duration and colour on to the bar, each testing the QPointer, which
 * Qt nulls when the bar is destroyed.
 */
#include "controls/ChronoBarCountdown.h"

namespace orlavec {

void TChronoBarCountdown::SetPosition(double value) {
    if (FBar) {
        FBar->SetPosition(value);
    }
}

void TChronoBarCountdown::SetDuration(double value) {
    if (FBar) {
        FBar->SetDuration(value);
    }
}

void TChronoBarCountdown::SetProgressColor(TColor value) {
    if (FBar) {
        FBar->SetProgressColor(value);
    }
}

} // namespace orlavec
