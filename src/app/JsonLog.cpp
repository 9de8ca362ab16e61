// The log as data for scripts: one JSON object per line (--json).
#include "app/JsonLog.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <initializer_list>
#include <utility>

namespace orlavec {

namespace {

// QJsonObject sorts its members; readers of a log look for "time" and "event" first. So
// each value is encoded by QJsonDocument on its own, and the members are joined in order.
QByteArray EncodeValue(const QJsonValue& value) {
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2); // without the brackets
}

} // namespace

const char* JsonEventName(TLogKind kind) {
    switch (kind) {
    case TLogKind::Start:
        return "Start";
    case TLogKind::Stop:
        return "Stop";
    case TLogKind::High:
        return "High";
    case TLogKind::Down:
        return "Down";
    case TLogKind::NotStarted:
        return "NotStarted";
    case TLogKind::InputLost:
        return "Lost";
    case TLogKind::InputMissing:
        return "Missing";
    case TLogKind::InputStalled:
        return "Stalled";
    case TLogKind::Note:
        break;
    }
    return "Note";
}

QByteArray JsonLogLine(const TLogEntry& entry, const QJsonValue& time, const QString& device) {
    std::initializer_list<std::pair<const char*, QJsonValue>> common = {
        {"time", time},         {"event", QString::fromLatin1(JsonEventName(entry.Kind))},
        {"level", entry.Level}, {"threshold", entry.Threshold},
        {"device", device},
    };
    QByteArray line = "{";
    const auto add = [&line](const char* name, const QJsonValue& value) {
        if (line.size() > 1) {
            line += ',';
        }
        line += EncodeValue(QString::fromLatin1(name));
        line += ':';
        line += EncodeValue(value);
    };
    for (const auto& [name, value] : common) {
        add(name, value);
    }
    if (entry.Kind == TLogKind::NotStarted) {
        add("program", QString::fromStdString(entry.Program));
        add("reason", QString::fromStdString(entry.Reason));
    } else if (entry.Kind == TLogKind::Note) {
        add("text", QString::fromStdString(entry.Text));
    }
    line += '}';
    return line;
}

QString IsoTimeText(const QDateTime& when) {
    // A local time writes no offset in ISO form; the same moment at a fixed offset does.
    return when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

} // namespace orlavec
