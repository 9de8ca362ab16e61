#include "app/JsonLog.h"

#include <gtest/gtest.h>

using namespace orlavec;

namespace {

TLogEntry Entry(TLogKind kind) {
    TLogEntry entry;
    entry.Kind = kind;
    entry.Level = 128;
    entry.Threshold = 25;
    return entry;
}

// The members in their order, audio time as a number, a clock's moment as a string.
TEST(JsonLog, MembersComeInTheirOrder) {
    EXPECT_EQ(JsonLogLine(Entry(TLogKind::High), std::int64_t{2200}, "a.wav"),
              R"({"time":2200,"event":"High","level":128,"threshold":25,"device":"a.wav"})");
    TLogEntry failed = Entry(TLogKind::NotStarted);
    failed.Program = "/bin/x";
    failed.Reason = "not found";
    EXPECT_EQ(JsonLogLine(failed, std::string("2026-03-14T14:03:05.120+01:00"), "desk.monitor"),
              R"({"time":"2026-03-14T14:03:05.120+01:00","event":"NotStarted","level":128,)"
              R"("threshold":25,"device":"desk.monitor","program":"/bin/x","reason":"not found"})");
    TLogEntry note = Entry(TLogKind::Note);
    note.Text = "a note";
    EXPECT_EQ(
        JsonLogLine(note, std::int64_t{0}, "d"),
        R"({"time":0,"event":"Note","level":128,"threshold":25,"device":"d","text":"a note"})");
}

// Texts are escaped as JSON needs and nothing more; bytes that are not UTF-8 become U+FFFD,
// so that every line stays valid JSON.
TEST(JsonLog, TextsAreEscaped) {
    const struct {
        const char* Device;
        const char* Written;
    } cases[] = {
        {"a \"quoted\" \\ name", R"("a \"quoted\" \\ name")"},
        {"tab\tline\nend\r", R"("tab\tline\nend\r")"},
        {"\x01\x1F\x7F", R"("\u0001\u001f)"
                         "\x7F\""},
        {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xB5", "\"\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xB5\""},
        {"caf\xE9.wav", "\"caf\xEF\xBF\xBD.wav\""},
    };
    for (const auto& c : cases) {
        const std::string line = JsonLogLine(Entry(TLogKind::Start), std::int64_t{0}, c.Device);
        EXPECT_NE(line.find(std::string("\"device\":") + c.Written + "}"), std::string::npos)
            << line;
    }
}

} // namespace
