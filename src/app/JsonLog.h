// The log as data for scripts: one JSON object per line (--json).
#pragma once

#include "core/SignalDetector.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>

namespace orlavec {

// The name of an entry's kind as the "event" member gives it: "Start", "Stop", "High",
// "Down", "NotStarted", "Note", and for the input "Lost", "Missing", "Stalled".
const char* JsonEventName(TLogKind kind);

// One compact JSON object, without a line end: "time", "event", "level", "threshold" and
// "device" in that order, then "program" and "reason" for NotStarted and "text" for Note.
// `time` is a string for a moment of the clock and a number of milliseconds for audio time.
QByteArray JsonLogLine(const TLogEntry& entry, const QJsonValue& time, const QString& device);

// A moment as ISO 8601 local time with milliseconds and its offset from UTC:
// "2026-03-14T14:03:05.120+01:00".
QString IsoTimeText(const QDateTime& when = QDateTime::currentDateTime());

} // namespace orlavec
