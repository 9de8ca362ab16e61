#pragma once

#include "core/EventRow.h"
#include "core/SignalDetector.h"

#include <array>
#include <string>

namespace orlavec {

// A detector host that keeps every window value as a plain field. Hosts without a window
// (tests, the headless monitor, the replay) derive from it and supply the input, the log,
// the date-time text and the launching.
class TPlainHost : public TDetectorHost {
public:
    std::array<TEventRow, 2> Rows;
    int Meter = 0;
    int MeterMax = 255;
    int Threshold = 25;
    int ThresholdMaximum = 255;
    int DeviceIndex = 0;
    bool ButtonDown = false;
    std::string ButtonCaption = "&Start";
    int StateIcon = 0;
    TWaveFormatBlock Format = DefaultWaveFormat(); // the input's format, set by the owner

    int SelectedDeviceIndex() const override { return DeviceIndex; }
    TWaveFormatBlock InputWaveFormat() const override { return Format; }
    int MeterValue() const override { return Meter; }
    void SetMeterValue(int value) override { Meter = value; }
    int MeterMaxValue() const override { return MeterMax; }
    int ThresholdPosition() const override { return Threshold; }
    int ThresholdMax() const override { return ThresholdMaximum; }
    bool RecordButtonDown() const override { return ButtonDown; }
    void SetRecordButtonDown(bool down) override { ButtonDown = down; }
    void SetRecordButtonCaption(const std::string& caption) override { ButtonCaption = caption; }
    std::string RowProgram(int row) const override { return At(row).Program; }
    std::string RowParameters(int row) const override { return At(row).Parameters; }
    int RowImage(int row) const override { return At(row).Image; }
    void SetRowImage(int row, int image) override { At(row).Image = image; }
    TCountdownBar* RowBar(int row) override { return &At(row).Bar; }
    void SetStateIcon(int index) override { StateIcon = index; }

protected:
    TEventRow& At(int row) { return Rows.at(static_cast<std::size_t>(row)); }
    const TEventRow& At(int row) const { return Rows.at(static_cast<std::size_t>(row)); }
};

} // namespace orlavec
