/*
 * Renders one snapshot of the monitor's values as text for a metrics scraper. MetricsText creates
 * a TExposition with the escaped input name, then for each metric writes the Family header before
 * its samples, all appended to one string that is moved out at the end.
 */
#include "core/MetricsText.h"

#include <charconv>

namespace orlavec {

namespace {

// Entry i labels Events[i] and LastEventTime[i], so the order must match theirs.
constexpr std::array<const char*, 2> kEventNames = {"high", "down"};

// Collects the text in call order and checks nothing: Family has to be called before the samples
// it describes.
class TExposition {
public:
    // The label must arrive escaped, because Sample puts it between quotes as it is.
    explicit TExposition(std::string_view inputLabel) : FInput(inputLabel) {}

    void Family(const char* name, const char* type, const char* help) {
        FText.append("# HELP ").append(name).append(" ").append(help).append("\n");
        FText.append("# TYPE ").append(name).append(" ").append(type).append("\n");
    }

    // One sample of the input's series, with an optional second label.
    void Sample(const char* name, std::string_view value, const char* label = nullptr,
                const char* labelValue = nullptr) {
        // Gives lines such as orlavec_level{input="mic"} 42, or with the second label
        // {input="mic",event="high"}. Neither label value is escaped here.
        FText.append(name).append("{input=\"").append(FInput).append("\"");
        if (label != nullptr) {
            FText.append(",").append(label).append("=\"").append(labelValue).append("\"");
        }
        FText.append("} ").append(value).append("\n");
    }

    // Open access for a line without the input label, and for moving the finished text out.
    std::string& Text() { return FText; }

private:
    std::string FInput;
    std::string FText;
};

std::string Number(std::uint64_t value) {
    return std::to_string(value);
}

// Milliseconds are what the monitor's clock resolves; more digits would only be noise.
std::string Seconds(double value) {
    // to_chars ignores the locale, so the decimal separator is a point everywhere: 1.5 becomes
    // 1.500.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, 3);
    // to_chars writes no terminating zero; the end comes from result.ptr.
    return std::string(buffer.data(), result.ptr);
}

} // namespace

// Works in a single pass, so the backslashes it adds are not escaped again: the three characters
// a"b become the four a\"b. Other bytes pass unchanged, UTF-8 sequences included. An escaped value
// must not be passed through a second time.
std::string EscapeLabelValue(std::string_view value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '"':
            escaped += "\\\"";
            break;
        case '\n':
            escaped += "\\n";
            break;
        default:
            escaped += c;
            break;
        }
    }
    return escaped;
}

std::string MetricsText(std::string_view version, std::string_view input,
                        const TMetricsValues& values) {
    TExposition out(EscapeLabelValue(input));
    out.Family("orlavec_build_info", "gauge", "The version of the running monitor.");
    // Written by hand because this series describes the program and not the input; the information
    // is in the label, and the value stays 1.
    out.Text()
        .append("orlavec_build_info{version=\"")
        .append(EscapeLabelValue(version))
        .append("\"} 1\n");
    out.Family("orlavec_input_up", "gauge", "1 while the input is capturing, 0 otherwise.");
    out.Sample("orlavec_input_up", values.InputUp ? "1" : "0");
    out.Family("orlavec_level", "gauge", "Peak level of the last captured buffer, full scale 255.");
    out.Sample("orlavec_level", std::to_string(values.Level));
    out.Family("orlavec_threshold", "gauge",
               "The level above which the input counts as carrying a signal.");
    out.Sample("orlavec_threshold", std::to_string(values.Threshold));
    out.Family("orlavec_state", "gauge",
               "The event that fired last: 0 none yet, 1 Signal High, 2 Signal Down.");
    out.Sample("orlavec_state", std::to_string(values.State));
    out.Family("orlavec_buffers_total", "counter", "Captured buffers measured.");
    out.Sample("orlavec_buffers_total", Number(values.Buffers));
    out.Family("orlavec_events_total", "counter", "Events fired, by event.");
    // Both counters are written even at 0, so each series exists before its first event.
    for (std::size_t i = 0; i < kEventNames.size(); ++i) {
        out.Sample("orlavec_events_total", Number(values.Events[i]), "event", kEventNames[i]);
    }
    out.Family("orlavec_last_event_timestamp_seconds", "gauge",
               "When each event last fired, in seconds since the Unix epoch.");
    for (std::size_t i = 0; i < kEventNames.size(); ++i) {
        if (values.Events[i] > 0) {
            out.Sample("orlavec_last_event_timestamp_seconds", Seconds(values.LastEventTime[i]),
                       "event", kEventNames[i]);
        }
    }
    // Text() returns an lvalue reference, so without the move the whole text would be copied.
    return std::move(out.Text());
}

} // namespace orlavec
