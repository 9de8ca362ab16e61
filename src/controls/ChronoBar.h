#pragma once

#include "core/Colors.h"

#include <QImage>
#include <QString>
#include <QWidget>

namespace orlavec {

// The time the bar shows: the time left when counting down, else the time elapsed; anything
// not at least 0 (negative, or not a number) shows as 0.
double ChronoShownValue(double position, double duration, bool decCount);

// `format` applied to a time of day `ms` milliseconds after midnight; whole days are dropped.
// Understood: h, hh (hour), n, nn (minute), s, ss (second), z, zzz (millisecond), text in
// single or double quotes taken as it stands; any other character stands for itself.
QString FormatTimeOfDay(const QString& format, long long ms);

// The clock reading of a shown value: seconds truncated, an even tenths digit rounded on its
// own, and "- " before a time left.
QString ChronoReading(double shown, const QString& dateTimeFormat, bool showMillisec,
                      bool decCount);

// Columns [X1, X2) of the bar before clipping to the control's width.
struct TChronoSpan {
    int X1;
    int X2;
};

TChronoSpan ChronoBarSpan(int width, double shown, double duration, bool decCount,
                          double alarmDelai);

// A windowless time display: a centred clock reading and a bar laid over it by
// exclusive-or, growing from the left when counting up, hanging from the right when
// counting down.
class TChronoBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDefaultWidth = 276;
    static constexpr int kDefaultHeight = 21;

    explicit TChronoBar(QWidget* parent = nullptr);
    ~TChronoBar() override;

    double Position() const { return FPosition; }
    void SetPosition(double value);
    double Duration() const { return FDuration; }
    void SetDuration(double value);
    bool DecCount() const { return FDecCount; }
    void SetDecCount(bool value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    double AlarmDelai() const { return FAlarmDelai; }
    void SetAlarmDelai(double value);
    TColor ProgressColor() const { return FProgressColor; }
    void SetProgressColor(TColor value);
    QString DateTimeFormat() const { return FDateTimeFormat; }
    void SetDateTimeFormat(const QString& value);
    bool ShowMillisec() const { return FShowMillisec; }
    void SetShowMillisec(bool value);
    bool Negative() const { return FNegative; }
    void SetNegative(bool value);

    // The reading that the next paint writes.
    QString Reading() const;

    // The off-screen picture as the last paint left it.
    const QImage& Bitmap() const { return FBitmap; }

signals:
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void MouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void DrawBitmap();

    QImage FBitmap;
    double FPosition = 0;
    double FDuration = 0;
    bool FDecCount = false;
    TColor FColor = clWhite;
    double FAlarmDelai = 0;
    TColor FProgressColor = clRed;
    QString FDateTimeFormat = QStringLiteral("hh:nn:ss");
    bool FShowMillisec = false;
    bool FNegative = false;
};

} // namespace orlavec
