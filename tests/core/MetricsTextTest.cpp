/*
 * Pins the Prometheus text that MetricsText builds from a version, an input name and a
 * TMetricsValues. One test compares a whole exposition character by character; two tables then
 * search the text for single lines, one for when event timestamps appear and one for how label
 * values are escaped. In the event arrays, slot 0 feeds the series labelled high and slot 1 the
 * one labelled down.
 */
#include "core/MetricsText.h"

#include <gtest/gtest.h>

using namespace orlavec;

namespace {

// The whole exposition, once an event of each kind has fired.
TEST(MetricsText, GivesEveryFamilyWithHelpAndType) {
    TMetricsValues values;
    values.Level = 37;
    values.Threshold = 25;
    values.State = 2;
    values.InputUp = true;
    // Larger than 32 bits can hold (4294967295 at most), so a counter narrowed on its way to the
    // text would print another number.
    values.Buffers = 123456789012;
    values.Events = {3, 4};
    // Times are written with exactly three decimals: .25 is padded to .250 and .0004 rounds to
    // .000.
    values.LastEventTime = {1700000000.25, 1700000123.0004};
    // The raw string opens right before the first # and closes after a line break, so the match
    // also demands no leading blank line and a newline after the last sample.
    EXPECT_EQ(MetricsText("1.0.0.1", "Monitor of Studio A", values),
              R"(# HELP orlavec_build_info The version of the running monitor.
# TYPE orlavec_build_info gauge
orlavec_build_info{version="1.0.0.1"} 1
# HELP orlavec_input_up 1 while the input is capturing, 0 otherwise.
# TYPE orlavec_input_up gauge
orlavec_input_up{input="Monitor of Studio A"} 1
# HELP orlavec_level Peak level of the last captured buffer, full scale 255.
# TYPE orlavec_level gauge
orlavec_level{input="Monitor of Studio A"} 37
# HELP orlavec_threshold The level above which the input counts as carrying a signal.
# TYPE orlavec_threshold gauge
orlavec_threshold{input="Monitor of Studio A"} 25
# HELP orlavec_state The event that fired last: 0 none yet, 1 Signal High, 2 Signal Down.
# TYPE orlavec_state gauge
orlavec_state{input="Monitor of Studio A"} 2
# HELP orlavec_buffers_total Captured buffers measured.
# TYPE orlavec_buffers_total counter
orlavec_buffers_total{input="Monitor of Studio A"} 123456789012
# HELP orlavec_events_total Events fired, by event.
# TYPE orlavec_events_total counter
orlavec_events_total{input="Monitor of Studio A",event="high"} 3
orlavec_events_total{input="Monitor of Studio A",event="down"} 4
# HELP orlavec_last_event_timestamp_seconds When each event last fired, in seconds since the Unix epoch.
# TYPE orlavec_last_event_timestamp_seconds gauge
orlavec_last_event_timestamp_seconds{input="Monitor of Studio A",event="high"} 1700000000.250
orlavec_last_event_timestamp_seconds{input="Monitor of Studio A",event="down"} 1700000123.000
)");
}

// A timestamp shows only once its event has fired; the counters show from the start.
struct EventCase {
    std::array<std::uint64_t, 2> Events;
    bool HighTime;
    bool DownTime;
};

class LastEventTimes : public ::testing::TestWithParam<EventCase> {};

TEST_P(LastEventTimes, AppearOnceFired) {
    TMetricsValues values;
    values.Events = GetParam().Events;
    // Both times are set in each case, so a missing timestamp line can only come from a zero in
    // Events.
    values.LastEventTime = {10, 20};
    const std::string text = MetricsText("1", "in", values);
    // Comparing the search result with a bool checks absence as well as presence. The trailing
    // newline makes 10.000 match as the full value.
    EXPECT_EQ(text.find("_seconds{input=\"in\",event=\"high\"} 10.000\n") != std::string::npos,
              GetParam().HighTime);
    EXPECT_EQ(text.find("_seconds{input=\"in\",event=\"down\"} 20.000\n") != std::string::npos,
              GetParam().DownTime);
    EXPECT_NE(text.find("orlavec_events_total{input=\"in\",event=\"high\"} " +
                        std::to_string(GetParam().Events[0]) + "\n"),
              std::string::npos);
    // The family header is expected even for {0, 0}, where no sample follows it.
    EXPECT_NE(text.find("# TYPE orlavec_last_event_timestamp_seconds gauge\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, LastEventTimes,
                         ::testing::Values(EventCase{{0, 0}, false, false},
                                           EventCase{{0, 1}, false, true},
                                           EventCase{{1, 0}, true, false},
                                           EventCase{{7, 7}, true, true}));

struct EscapeCase {
    const char* Raw;
    const char* Escaped;
};

class LabelValues : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(LabelValues, AreEscapedAsTheFormatSays) {
    EXPECT_EQ(EscapeLabelValue(GetParam().Raw), GetParam().Escaped);
    // The device name reaches every per-input series escaped.
    const std::string text = MetricsText("v", GetParam().Raw, TMetricsValues{});
    // Default values give level 0, hence the ending. Including the closing quote proves that
    // nothing follows the escaped name inside the label.
    EXPECT_NE(text.find(std::string("orlavec_level{input=\"") + GetParam().Escaped + "\"} 0\n"),
              std::string::npos)
        << text;
}

// Backslash, quote and newline each gain a backslash, while the tab and the two UTF-8 bytes of é
// pass unchanged. The last row turns three characters into six: escaping the quote before the
// backslash would double the backslash just added and fail here.
INSTANTIATE_TEST_SUITE_P(Table, LabelValues,
                         ::testing::Values(EscapeCase{"plain", "plain"}, EscapeCase{"", ""},
                                           EscapeCase{"say \"hi\"", "say \\\"hi\\\""},
                                           EscapeCase{"C:\\path\\", "C:\\\\path\\\\"},
                                           EscapeCase{"two\nlines", "two\\nlines"},
                                           EscapeCase{"tab\tand \xC3\xA9", "tab\tand \xC3\xA9"},
                                           EscapeCase{"\\\"\n", "\\\\\\\"\\n"}));

} // namespace
