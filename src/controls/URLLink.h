#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

#include <functional>

namespace orlavec {

// A label's font together with its text colour, which Qt keeps apart in the palette.
struct TFont {
    QFont Font;
    QColor Color;

    bool operator==(const TFont& other) const = default;
};

using TNotifyEvent = std::function<void(QObject* sender)>;

// A label that acts as a hyperlink: a second font while the pointer is over it, and a click
// that opens `Link` through the desktop.
class TURLLink : public QLabel {
    Q_OBJECT

public:
    explicit TURLLink(QWidget* parent = nullptr);
    ~TURLLink() override;

    // The font and text colour shown now.
    TFont LabelFont() const;
    void SetLabelFont(const TFont& value);

    // Shown while the pointer is over the label. Writing keeps a copy and does not repaint.
    const TFont& FocusFont() const { return FFocusFont; }
    void SetFocusFont(const TFont& value);

    const QString& Link() const { return FLink; }
    void SetLink(const QString& value) { FLink = value; }

    // Like a label's caption: with AutoSize on (the default) the label takes the size of its
    // text whenever the text or the font changes.
    void SetCaption(const QString& value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);

    // The click handler. It starts as LinkClick; assigning another replaces it, and an empty
    // one makes a click do nothing.
    const TNotifyEvent& OnClick() const { return FOnClick; }
    void SetOnClick(TNotifyEvent handler) { FOnClick = std::move(handler); }

    // The label's own click action: opens `Link`, unless it is empty.
    void LinkClick(QObject* sender);

signals:
    void MouseEnter(QObject* sender); // after the focus font is shown
    void MouseLeave(QObject* sender); // after the normal font is back

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void AdjustBounds();

    TFont FFocusFont;
    TFont FSavedFont;
    QString FLink;
    TNotifyEvent FOnClick;
    bool FAutoSize = true;
    bool FPressed = false;
};

} // namespace orlavec
