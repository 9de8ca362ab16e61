#pragma once

#include <QDateTime>
#include <QString>

namespace orlavec {

// The local date and time as the log writes it: the locale's short date, a space, and
// its long time.
QString DateTimeText(const QDateTime& when = QDateTime::currentDateTime());

} // namespace orlavec
