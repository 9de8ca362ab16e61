#include "dialogs/MaskEdit.h"

#include <QStringView>

namespace orlavec {

namespace {

// Characters that mean something in a Qt input mask and must be quoted to stand for
// themselves.
bool IsQtMaskSpecial(QChar c) {
    static const QString special = QStringLiteral("AaNnXx90Dd#HhBb><![]{}\\");
    return special.contains(c);
}

// The Qt counterpart of a classic mask character, or a null QChar for a literal.
QChar QtMaskChar(QChar c) {
    switch (c.unicode()) {
    case '0':
        return QLatin1Char('9'); // required digit
    case '9':
        return QLatin1Char('0'); // optional digit
    case '#':
        return QLatin1Char('#'); // optional digit or sign
    case 'L':
        return QLatin1Char('A'); // required letter
    case 'l':
        return QLatin1Char('a'); // optional letter
    case 'A':
        return QLatin1Char('N'); // required letter or digit
    case 'a':
        return QLatin1Char('n'); // optional letter or digit
    case 'C':
        return QLatin1Char('X'); // required character
    case 'c':
        return QLatin1Char('x'); // optional character
    default:
        return {};
    }
}

} // namespace

TEditMask TranslateEditMask(const QString& mask) {
    // The last two unquoted ';' split off the "save literals" flag and the blank character.
    QList<int> separators;
    for (int i = 0; i < mask.size(); ++i) {
        if (mask[i] == QLatin1Char('\\')) {
            ++i;
        } else if (mask[i] == QLatin1Char(';')) {
            separators << i;
        }
    }
    const int maskEnd = separators.size() >= 2 ? separators[separators.size() - 2]
                        : separators.isEmpty() ? int(mask.size())
                                               : separators.last();
    TEditMask result{{}, QLatin1Char('_'), true, {}};
    if (separators.size() >= 1) {
        const QStringView tail = QStringView(mask).mid(maskEnd + 1);
        const qsizetype semi = tail.indexOf(QLatin1Char(';'));
        const QStringView save = semi < 0 ? tail : tail.left(semi);
        if (!save.isEmpty() && save[0] == QLatin1Char('0')) {
            result.SaveLiterals = false;
        }
        if (semi >= 0 && semi + 1 < tail.size()) {
            result.Blank = tail[semi + 1];
        }
    }
    for (int i = 0; i < maskEnd; ++i) {
        const QChar c = mask[i];
        if (c == QLatin1Char('!')) {
            continue; // blanks of optional positions already keep their place here
        }
        if (c == QLatin1Char('>') || c == QLatin1Char('<')) {
            result.InputMask += c;
            continue;
        }
        if (c == QLatin1Char('\\') && i + 1 < maskEnd) {
            const QChar literal = mask[++i];
            result.InputMask +=
                IsQtMaskSpecial(literal) ? QStringLiteral("\\") + literal : QString(literal);
            result.Positions += QLatin1Char('l');
            continue;
        }
        const QChar qt = QtMaskChar(c);
        if (!qt.isNull()) {
            result.InputMask += qt;
            result.Positions += QLatin1Char('e');
        } else {
            const QChar literal = c == QLatin1Char('_') ? QLatin1Char(' ') : c;
            result.InputMask +=
                IsQtMaskSpecial(literal) ? QStringLiteral("\\") + literal : QString(literal);
            result.Positions += QLatin1Char('l');
        }
    }
    result.InputMask += QLatin1Char(';');
    result.InputMask += result.Blank;
    return result;
}

TMaskEdit::TMaskEdit(QWidget* parent) : QLineEdit(parent) {}

void TMaskEdit::SetEditMask(const QString& mask) {
    FEditMask = mask;
    FMask = TranslateEditMask(mask);
    setInputMask(FMask.InputMask);
}

QString TMaskEdit::Text() const {
    if (FMask.Positions.isEmpty()) {
        return text();
    }
    // displayText() keeps every position; text() would drop the blanks and shift the rest.
    const QString shown = displayText();
    QString result;
    for (int i = 0; i < shown.size() && i < FMask.Positions.size(); ++i) {
        if (FMask.Positions[i] == QLatin1Char('l')) {
            if (FMask.SaveLiterals) {
                result += shown[i];
            }
        } else {
            result += shown[i] == FMask.Blank ? QLatin1Char(' ') : shown[i];
        }
    }
    return result;
}

void TMaskEdit::SetText(const QString& text) {
    if (FMask.Positions.isEmpty()) {
        setText(text);
        return;
    }
    // Qt skips a space where a digit belongs instead of leaving the position empty.
    QString filled = text;
    for (int i = 0; i < filled.size() && i < FMask.Positions.size(); ++i) {
        if (FMask.Positions[i] == QLatin1Char('e') && filled[i] == QLatin1Char(' ')) {
            filled[i] = FMask.Blank;
        }
    }
    setText(filled);
}

int TMaskEdit::SelStart() const {
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

} // namespace orlavec
