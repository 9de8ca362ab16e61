#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>

namespace orlavec {

// Column limits of the meter's three zones and of the lit part, each as W × value div M.
struct TVuMeterPositions {
    int XLo; // first column of the middle zone
    int XHi; // first column of the top zone
    int XV;  // first unlit column
};

// The products are taken in 64 bits and the quotients pinned to the 32-bit range, so a wild
// value cannot overflow; a meter without a positive scale has all three at 0.
TVuMeterPositions VuMeterPositions(int width, int value, int maxValue, int minTrig, int maxTrig);

// A horizontal LED-style level bar in three colour zones.
class TVuMeter : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE SetValue)
    Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(int MinTrig READ MinTrig WRITE SetMinTrig)
    Q_PROPERTY(int MaxTrig READ MaxTrig WRITE SetMaxTrig)
    Q_PROPERTY(int LedSize READ LedSize WRITE SetLedSize)

public:
    static constexpr int kDefaultWidth = 145;
    static constexpr int kDefaultHeight = 21;

    explicit TVuMeter(QWidget* parent = nullptr);
    ~TVuMeter() override;

    int Value() const { return FValue; }
    void SetValue(int value);
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int value);
    int MinTrig() const { return FMinTrig; }
    void SetMinTrig(int value);
    int MaxTrig() const { return FMaxTrig; }
    void SetMaxTrig(int value);
    std::uint8_t LedSize() const { return FLedSize; }
    void SetLedSize(std::uint8_t value);

    // The off-screen picture as the last paint left it.
    const QImage& Bitmap() const { return FBitmap; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawBitmap();

    QImage FBitmap;
    std::int32_t FValue = 0;
    std::int32_t FMaxValue = 100;
    std::int32_t FMinTrig = 70;
    std::int32_t FMaxTrig = 90;
    std::uint8_t FLedSize = 3;
};

} // namespace orlavec
