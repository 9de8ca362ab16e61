#pragma once

#include "core/SignalDetector.h"

#include <string>

namespace orlavec {

// A countdown bar that only holds its values: for hosts without a window.
class TPlainCountdownBar final : public TCountdownBar {
public:
    double Position() const override { return FPosition; }
    void SetPosition(double value) override { FPosition = value; }
    double Duration() const override { return FDuration; }
    void SetDuration(double value) override { FDuration = value; }
    TColor ProgressColor() const override { return FProgressColor; }
    void SetProgressColor(TColor value) override { FProgressColor = value; }

private:
    double FPosition = 0;
    double FDuration = 0;
    TColor FProgressColor = clGreen;
};

// One event row as a host without a window keeps it.
struct TEventRow {
    std::string Delai;
    std::string Program;
    std::string Parameters;
    int Image = kImageIdle;
    TPlainCountdownBar Bar;
};

} // namespace orlavec
