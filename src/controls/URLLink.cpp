/*
 * A label that swaps its font and text colour while hovered and runs a replaceable handler on a
 * left click. Entering saves the current look and leaving puts it back, so a look set during the
 * hover lasts only until then. Font changes come back through changeEvent, which refits the label
 * when auto-size is on.
 */
#include "controls/URLLink.h"

#include "platform/Launcher.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>

namespace orlavec {

TURLLink::TURLLink(QWidget* parent) : QLabel(parent) {
    FFocusFont = TFont{QApplication::font(), QApplication::palette().color(QPalette::WindowText)};
    FSavedFont = LabelFont();
    FOnClick = [this](QObject* sender) { LinkClick(sender); };
}

TURLLink::~TURLLink() = default;

TFont TURLLink::LabelFont() const {
    return TFont{font(), palette().color(QPalette::WindowText)};
}

void TURLLink::SetLabelFont(const TFont& value) {
    setFont(value.Font);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, value.Color);
    setPalette(pal);
}

void TURLLink::SetFocusFont(const TFont& value) {
    FFocusFont = value;
}

void TURLLink::SetCaption(const QString& value) {
    setText(value);
    AdjustBounds();
}

void TURLLink::SetAutoSize(bool value) {
    FAutoSize = value;
    AdjustBounds();
}

void TURLLink::AdjustBounds() {
    if (FAutoSize) {
        adjustSize();
    }
}

void TURLLink::LinkClick(QObject* /*sender*/) {
    if (!FLink.isEmpty()) {
        // Fire and forget: whether anything opened is not reported.
        ShellOpen(FLink, QString());
    }
}

void TURLLink::enterEvent(QEnterEvent* event) {
    // Read before the focus font goes on, since leaveEvent restores exactly this copy.
    FSavedFont = LabelFont();
    SetLabelFont(FFocusFont);
    QLabel::enterEvent(event);
    emit MouseEnter(this);
}

void TURLLink::leaveEvent(QEvent* event) {
    SetLabelFont(FSavedFont);
    QLabel::leaveEvent(event);
    emit MouseLeave(this);
}

void TURLLink::mousePressEvent(QMouseEvent* event) {
    // Accepting the press is what brings the release here.
    FPressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TURLLink::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs the left press and the release both on this label; letting go outside cancels
    // it.
    const bool click = FPressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    FPressed = false;
    event->accept();
    // The handler may be empty, and calling an empty std::function throws.
    if (click && FOnClick) {
        FOnClick(this);
    }
}

void TURLLink::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        AdjustBounds();
    }
}

} // namespace orlavec
