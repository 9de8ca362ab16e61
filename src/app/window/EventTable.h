// TEventTable: the window's table of the two events, with their countdown bars.
#pragma once

#include "core/SignalDetector.h"

#include <QTreeWidget>

#include <array>
#include <memory>
#include <string>

namespace orlavec {

class TChronoBar;
class TChronoBarCountdown;
class TForm2;

// Where the columns and the countdown bars go for a given client width and the widths of
// the first three columns. The last width is not limited: a narrow list gives zero or less.
struct TColumnLayout {
    int LastWidth;
    int BarLeft;
    int BarWidth;
};

TColumnLayout LayoutEventColumns(int clientWidth, int w0, int w1, int w2);

// ListView1: the two event rows of the detector, each with its state image, its delay
// covered by a countdown bar, its program and parameters. A double-click, Enter or F2 edits
// a row in the property dialog. It is also the detector's store of the rows.
class TEventTable final : public QTreeWidget {
    Q_OBJECT

public:
    static constexpr int kRowCount = 2;
    static constexpr int kColSignal = 0;
    static constexpr int kColDelai = 1;
    static constexpr int kColExecute = 2;
    static constexpr int kColParameters = 3;
    // Fixed, not measured: they put each bar on its row below the header.
    static constexpr int kHeaderHeight = 18;
    static constexpr int kRowHeight = 17;
    static constexpr int kBarTop = 20;
    static constexpr int kBarHeight = 15;

    TEventTable(TForm2& form2, TSignalDetector& detector, QWidget* parent = nullptr);
    ~TEventTable() override;

    void CreateRowBar(int row);
    void LayoutColumns();
    void ListView1DblClick();

    // The cells: kColDelai, kColExecute and kColParameters hold texts.
    QString Cell(int row, int column) const;
    void SetCell(int row, int column, const QString& text);
    // A whole row at once, as the configuration fills it.
    void SetRowCells(int row, const QString& delai, const QString& program,
                     const QString& parameters);
    QString RowDelai(int row) const { return Cell(row, kColDelai); }

    // What the detector reads and writes through its host.
    std::string RowProgram(int row) const;
    std::string RowParameters(int row) const;
    int RowImage(int row) const;
    void SetRowImage(int row, int image);
    TCountdownBar* RowBar(int row); // nullptr until CreateRowBar has run for the row
    TChronoBar* RowChronoBar(int row) const;

    // The top left corner of the client area (inside the frame) in the list's coordinates.
    QPoint ClientOrigin() const { return contentsRect().topLeft(); }
    int ClientWidth() const;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QTreeWidgetItem* Row(int row) const;

    TForm2& FForm2;
    TSignalDetector& FDetector;
    std::array<std::unique_ptr<TChronoBarCountdown>, kRowCount> FBars;
};

} // namespace orlavec
