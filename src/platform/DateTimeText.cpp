/*
 * Writes a time stamp in the system locale's format, filtering the long time pattern first.
 */
#include "platform/DateTimeText.h"

namespace orlavec {

QString LongTimeFormat(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\'')) {
            // A doubled quote toggles twice and changes nothing. A t inside quoted text is literal
            // and stays, so "HH:mm:ss t" becomes "HH:mm:ss".
            quoted = !quoted;
        }
        if (!quoted && c == QLatin1Char('t')) {
            continue;
        }
        out += c;
    }
    return out.trimmed();
}

QString DateTimeText(const QDateTime& when) {
    const QLocale locale = QLocale::system();
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), LongTimeFormat(locale));
}

} // namespace orlavec
