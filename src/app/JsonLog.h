// The log as data for scripts: one JSON object per line (--json).
#pragma once

#include "core/SignalDetector.h"

#include <cstdint>
#include <string>
#include <variant>

namespace orlavec {

// The name of an entry's kind as the "event" member gives it: "Start", "Stop", "High",
// "Down", "NotStarted", "Note", and for the input "Lost", "Missing", "Stalled".
const char* JsonEventName(TLogKind kind);

// When an entry happened: a moment of the clock as text, or milliseconds of audio time.
using TJsonTime = std::variant<std::string, std::int64_t>;

// One compact JSON object, without a line end: "time", "event", "level", "threshold" and
// "device" in that order, then "program" and "reason" for NotStarted and "text" for Note.
// `time` is a string for a moment of the clock and a number for audio time. Bytes of the
// texts that are not UTF-8 are written as U+FFFD.
std::string JsonLogLine(const TLogEntry& entry, const TJsonTime& time, const std::string& device);

} // namespace orlavec
