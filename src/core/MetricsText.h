#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orlavec {

// What the monitor tells a metrics scraper about its input. Indexed by event, the High
// event first, as the event rows are.
struct TMetricsValues {
    int Level = 0; // of the last captured buffer
    int Threshold = 0;
    int State = 0; // the event that fired last: 0 none yet, 1 High, 2 Down
    bool InputUp = false;
    std::uint64_t Buffers = 0;
    std::array<std::uint64_t, 2> Events{};
    std::array<double, 2> LastEventTime{}; // seconds since the Unix epoch; 0 before the first

    bool operator==(const TMetricsValues&) const = default;
};

// The values in the Prometheus text exposition format (version 0.0.4), with HELP and TYPE
// lines. The per-input series carry an `input` label naming the device; the last-event
// timestamps appear only once their event has fired, so that "time since" never starts at 1970.
std::string MetricsText(std::string_view version, std::string_view input,
                        const TMetricsValues& values);

// A label value as the exposition format quotes it: backslash, double quote and line feed
// escaped.
std::string EscapeLabelValue(std::string_view value);

} // namespace orlavec
