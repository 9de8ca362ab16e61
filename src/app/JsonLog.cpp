// The log as data for scripts: one JSON object per line (--json).
#include "app/JsonLog.h"

#include <nlohmann/json.hpp>

namespace orlavec {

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

std::string JsonLogLine(const TLogEntry& entry, const TJsonTime& time, const std::string& device) {
    // Readers of a log look for "time" and "event" first: the members stay in this order.
    nlohmann::ordered_json line;
    std::visit([&line](const auto& when) { line["time"] = when; }, time);
    line["event"] = JsonEventName(entry.Kind);
    line["level"] = entry.Level;
    line["threshold"] = entry.Threshold;
    line["device"] = device;
    if (entry.Kind == TLogKind::NotStarted) {
        line["program"] = entry.Program;
        line["reason"] = entry.Reason;
    } else if (entry.Kind == TLogKind::Note) {
        line["text"] = entry.Text;
    }
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace orlavec
