// TEventTable: the window's table of the two events, with their countdown bars.
#include "app/window/EventTable.h"

#include "controls/ChronoBar.h"
#include "controls/ChronoBarCountdown.h"
#include "core/TimeSpan.h"
#include "dialogs/MaskEdit.h"
#include "dialogs/PropertyDialog.h"
#include "resources/Pictures.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>

#include <algorithm>

namespace orlavec {

namespace {

// The image number is stored beside the icon because an icon cannot be turned back into its
// number, which RowImage has to return.
constexpr int kImageRole = Qt::UserRole;

QIcon BlankImage() {
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

} // namespace

// For a client width of 211 and columns of 55, 70 and 40, the last column gets 46, and the bar
// starts at 54 and is 70 wide. A client width of 100 gives the last column -65, which the caller
// must limit.
TColumnLayout LayoutEventColumns(int clientWidth, int w0, int w1, int w2) {
    return {clientWidth - w0 - w1 - w2, w0 - 1, w1};
}

TEventTable::TEventTable(TForm2& form2, TSignalDetector& detector, QWidget* parent)
    : QTreeWidget(parent), FForm2(form2), FDetector(detector) {
    setObjectName(QStringLiteral("ListView1"));
    setColumnCount(4);
    setHeaderLabels({QStringLiteral("Signal"), QStringLiteral("Delai"), QStringLiteral("Execute"),
                     QStringLiteral("Parameters")});
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(16, 16));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    QHeaderView* head = header();
    head->setStretchLastSection(false);
    head->setSectionsMovable(false);
    head->setSectionResizeMode(QHeaderView::Interactive);
    // With the style's own minimum, the header would widen a narrow column again, and
    // LayoutColumns could not give the last one just the few pixels that are left.
    head->setMinimumSectionSize(0);
    head->setFixedHeight(kHeaderHeight);
    const std::array<int, 4> widths = {55, 70, 40, 40};
    for (int column = 0; column < 4; ++column) {
        setColumnWidth(column, widths[column]);
    }

    // The order of the captions decides the row numbers, so it must agree with kRowHigh and
    // kRowDown. The size hint holds each row at kRowHeight, which the bars' positions are computed
    // from.
    for (const QString& caption : {QStringLiteral("High"), QStringLiteral("Down")}) {
        auto* item = new QTreeWidgetItem(this, {caption, QString(), QString(), QString()});
        item->setSizeHint(kColSignal, QSize(0, kRowHeight));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    SetRowImage(kRowHigh, kImageIdle);
    SetRowImage(kRowDown, kImageIdle);
    resize(211, 61);

    // LayoutColumns itself resizes the last column and so comes back here through this signal. The
    // second pass sets the same width, the header reports no change, and the recursion ends.
    connect(head, &QHeaderView::sectionResized, this, &TEventTable::LayoutColumns);
    // Without scroll bars the columns still scroll sideways (Right arrow, a sideways wheel)
    // when they are wider than the list: the bars go with their column.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TEventTable::LayoutColumns);
}

// Defined here because the header only declares TChronoBarCountdown, and the unique_ptr members
// need the complete type to delete it.
TEventTable::~TEventTable() = default;

QTreeWidgetItem* TEventTable::Row(int row) const {
    return topLevelItem(row);
}

int TEventTable::ClientWidth() const {
    return viewport()->width();
}

void TEventTable::CreateRowBar(int row) {
    if (row < 0 || row >= kRowCount) {
        return;
    }
    // The list parents the bar and frees it; the adapter lets the detector drive it.
    auto* bar = new TChronoBar(this);
    bar->SetShowMillisec(true);
    bar->SetNegative(true);
    bar->SetDecCount(true);
    // The countdown "- 00:00:05.0" must fit the 70-pixel Delai column: a narrow face.
    QFont narrow = bar->font();
    narrow.setFamilies({QStringLiteral("DejaVu Sans Condensed"),
                        QStringLiteral("Liberation Sans Narrow"),
                        QStringLiteral("Nimbus Sans Narrow")});
    narrow.setPixelSize(10);
    bar->setFont(narrow);
    // Clicks go through to the row underneath, so that a double-click on the delay edits it.
    bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Row 1 puts its bar 1 * 17 + 20 = 37 pixels below the client origin. With a first column of
    // 55 it starts at 54, the same left edge that LayoutEventColumns gives.
    const QPoint origin = ClientOrigin();
    bar->setGeometry(origin.x() + columnWidth(kColSignal) - 1,
                     origin.y() + row * kRowHeight + kBarTop, columnWidth(kColDelai), kBarHeight);
    bar->show();
    FBars[static_cast<std::size_t>(row)] = std::make_unique<TChronoBarCountdown>(bar);
}

void TEventTable::LayoutColumns() {
    const TColumnLayout layout = LayoutEventColumns(
        ClientWidth(), columnWidth(kColSignal), columnWidth(kColDelai), columnWidth(kColExecute));
    // A column cannot be narrower than nothing; the list shows a negative width as zero.
    setColumnWidth(kColParameters, std::max(0, layout.LastWidth));
    // The header's offset is how far the columns are scrolled: scrolled by 30, a bar at 54 moves
    // to 24 and stays over its column. The vertical position was set in CreateRowBar and is kept.
    const int left = ClientOrigin().x() + layout.BarLeft - header()->offset();
    for (int row = 0; row < kRowCount; ++row) {
        if (TChronoBar* bar = RowChronoBar(row)) {
            bar->setGeometry(left, bar->y(), layout.BarWidth, bar->height());
        }
    }
    viewport()->update();
    update();
}

// Works on the selected row, whether the mouse or the keyboard asked. The dialog is filled from
// the cells and only its OK writes back, so a cancelled edit leaves both the table and the
// detector as they were.
void TEventTable::ListView1DblClick() {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    const int row = indexOfTopLevelItem(selected.first());
    if (row != kRowHigh && row != kRowDown) {
        return;
    }
    FForm2.setWindowTitle(row == kRowHigh ? QStringLiteral("Property Signal High")
                                          : QStringLiteral("Property Signal Down"));
    FForm2.SetTrialEvent(row == kRowHigh ? "High" : "Down");
    FForm2.SetDelaiText(Cell(row, kColDelai));
    FForm2.SetProgramText(Cell(row, kColExecute));
    FForm2.SetParametersText(Cell(row, kColParameters));
    if (FForm2.exec() != TForm2::kModalOk) {
        return;
    }
    SetRowCells(row, FForm2.DelaiText(), FForm2.ProgramText(), FForm2.ParametersText());
    // The delay is parsed from the cell just written, so the detector's number and the visible
    // text come from the same string.
    const double delay = ParseTimeSpan(Cell(row, kColDelai).toStdString());
    if (row == kRowHigh) {
        FDetector.SetDelaiHigh(delay);
    } else {
        FDetector.SetDelaiDown(delay);
    }
}

// A row that does not exist reads as empty text, and SetCell ignores it, so callers need no check
// of their own.
QString TEventTable::Cell(int row, int column) const {
    const QTreeWidgetItem* item = Row(row);
    return item ? item->text(column) : QString();
}

void TEventTable::SetCell(int row, int column, const QString& text) {
    if (QTreeWidgetItem* item = Row(row)) {
        item->setText(column, text);
    }
}

// The caption in the first column is left alone. LoadConfig passes an empty delay here and fills
// that cell afterwards through LoadDelay.
void TEventTable::SetRowCells(int row, const QString& delai, const QString& program,
                              const QString& parameters) {
    SetCell(row, kColDelai, delai);
    SetCell(row, kColExecute, program);
    SetCell(row, kColParameters, parameters);
}

std::string TEventTable::RowProgram(int row) const {
    return Cell(row, kColExecute).toStdString();
}

std::string TEventTable::RowParameters(int row) const {
    return Cell(row, kColParameters).toStdString();
}

int TEventTable::RowImage(int row) const {
    const QTreeWidgetItem* item = Row(row);
    return item ? item->data(kColSignal, kImageRole).toInt() : kNoImage;
}

void TEventTable::SetRowImage(int row, int image) {
    if (QTreeWidgetItem* item = Row(row)) {
        item->setData(kColSignal, kImageRole, image);
        // No picture keeps the picture's room, so that the caption stays where it is.
        item->setIcon(kColSignal, image == kNoImage ? BlankImage() : StateImage(image));
    }
}

// The pointer stays owned by FBars, so the caller must not delete it.
TCountdownBar* TEventTable::RowBar(int row) {
    if (row < 0 || row >= kRowCount) {
        return nullptr;
    }
    return FBars[static_cast<std::size_t>(row)].get();
}

// The check for an empty slot is needed because LayoutColumns can run from a resize before
// CreateRowBar has made the bars.
TChronoBar* TEventTable::RowChronoBar(int row) const {
    if (row < 0 || row >= kRowCount || !FBars[static_cast<std::size_t>(row)]) {
        return nullptr;
    }
    return FBars[static_cast<std::size_t>(row)]->Bar();
}

// The base class handles the event first, because the edit reads the selection and not the mouse
// position.
void TEventTable::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    ListView1DblClick();
}

// The Enter key of the number pad carries KeypadModifier, so that bit is masked out before the
// test. With Ctrl, Shift or Alt held, the key goes to the base class.
void TEventTable::keyPressEvent(QKeyEvent* event) {
    // From the keyboard, as a double-click does: Enter, or F2 as in other editable lists.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
         event->key() == Qt::Key_F2) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        ListView1DblClick();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void TEventTable::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    LayoutColumns();
}

} // namespace orlavec
