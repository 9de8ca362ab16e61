#pragma once

#include <QLineEdit>
#include <QString>

namespace orlavec {

// An edit mask in the classic "mask;saveliterals;blank" notation (0 = required digit,
// 9 = optional digit, L/l letter, A/a letter or digit, C/c any character, # digit or sign,
// \ quotes the next character) turned into what QLineEdit understands.
struct TEditMask {
    QString InputMask; // QLineEdit::setInputMask syntax, blank character included
    QChar Blank;       // shown for an empty position while editing
    bool SaveLiterals; // whether the literal characters are part of the text
    QString Positions; // one character per text position: 'l' literal, 'e' editable
};

TEditMask TranslateEditMask(const QString& mask);

// A line edit driven by a classic edit mask. Text() reads the way such a field reads: every
// empty position is a space, so the text keeps its full width and each character stays at
// its place; SetText() takes spaces back as empty positions.
class TMaskEdit final : public QLineEdit {
public:
    explicit TMaskEdit(QWidget* parent = nullptr);

    const QString& EditMask() const { return FEditMask; }
    void SetEditMask(const QString& mask);

    QString Text() const;
    void SetText(const QString& text);

    // Where a typed character would go: the start of the selection, else the caret.
    int SelStart() const;

private:
    QString FEditMask;
    TEditMask FMask;
};

} // namespace orlavec
