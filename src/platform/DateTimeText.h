#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace orlavec {

// The local date and time as the log writes it: the locale's short date, a space, and
// its long time.
// The locale's long time format without its time zone name, which the long time of a
// desktop clock does not show either.
QString LongTimeFormat(const QLocale& locale);

QString DateTimeText(const QDateTime& when = QDateTime::currentDateTime());

// A moment as ISO 8601 local time with milliseconds and its offset from UTC:
// "2026-03-14T14:03:05.120+01:00".
QString IsoTimeText(const QDateTime& when = QDateTime::currentDateTime());

} // namespace orlavec
