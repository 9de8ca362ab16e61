/*
 * Checks the one-line state text made by StateTipText: program name, state with its start time,
 * and input name, joined by dashes. A table compares whole texts for each kind of state, and a
 * last test checks how the text is cut to a limit. That limit counts characters, not bytes, so the
 * tests need their own UTF-8 count.
 */
#include "core/StateTip.h"

#include <gtest/gtest.h>

#include <string>

using namespace orlavec;

namespace {

// An em dash between two spaces: three characters but five bytes.
const std::string kDash = " \xE2\x80\x94 ";
const std::string kEllipsis = "\xE2\x80\xA6";

std::size_t Chars(const std::string& utf8) {
    std::size_t n = 0;
    for (const char c : utf8) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted. For "é", C3 adds 1
        // and A9 adds 0, so two bytes make one character.
        n += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1;
    }
    return n;
}

struct TipCase {
    const char* Name;
    TStateTip Tip;
    std::string Expected;
    // GoogleTest finds this friend by argument-dependent lookup and prints the case name in place
    // of the raw bytes of the struct.
    friend void PrintTo(const TipCase& c, std::ostream* os) { *os << c.Name; }
};

class StateTipTest : public ::testing::TestWithParam<TipCase> {};

TEST_P(StateTipTest, SaysTheStateSinceWhenAndTheInput) {
    EXPECT_EQ(StateTipText(GetParam().Tip), GetParam().Expected);
}

// An empty time drops the "since" part, and a stopped input is not named. A text in the last field
// replaces the state, whether or not the input is active, and keeps the input name.
INSTANTIATE_TEST_SUITE_P(
    Table, StateTipTest,
    ::testing::Values(
        TipCase{"never started",
                {"Orlavec", false, 0, "", "Monitor of Null Output", ""},
                "Orlavec" + kDash + "Stopped"},
        TipCase{"stopped",
                {"Orlavec", false, 0, "18:00:00", "Monitor of Null Output", ""},
                "Orlavec" + kDash + "Stopped since 18:00:00"},
        TipCase{"listening",
                {"Orlavec", true, 0, "09:00:00", "Monitor of Null Output", ""},
                "Orlavec" + kDash + "Listening since 09:00:00" + kDash + "Monitor of Null Output"},
        TipCase{"high",
                {"Orlavec", true, 1, "14:03:05", "Monitor of Null Output", ""},
                "Orlavec" + kDash + "Signal High since 14:03:05" + kDash +
                    "Monitor of Null Output"},
        TipCase{"down",
                {"Orlavec", true, 2, "2026-03-01 14:03:05", "Built-in Microphone", ""},
                "Orlavec" + kDash + "Signal Down since 2026-03-01 14:03:05" + kDash +
                    "Built-in Microphone"},
        TipCase{"lost",
                {"Orlavec", false, 2, "03:12:44", "USB Microphone", "Input lost"},
                "Orlavec" + kDash + "Input lost since 03:12:44" + kDash + "USB Microphone"},
        TipCase{"stalled",
                {"Orlavec", true, 1, "03:12:44", "Monitor of Null Output", "Input stalled"},
                "Orlavec" + kDash + "Input stalled since 03:12:44" + kDash +
                    "Monitor of Null Output"}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique, so "never started" becomes never_started.
        std::string name = info.param.Name;
        for (char& c : name) {
            c = c == ' ' ? '_' : c;
        }
        return name;
    });

TEST(StateTipLimit, ALongInputNameLosesItsEndFirst) {
    // Each "é" is one character of two bytes.
    std::string input;
    for (int i = 0; i < 200; ++i) {
        input += "\xC3\xA9";
    }
    const TStateTip tip{"Orlavec", true, 1, "14:03:05", input, ""};
    const std::string text = StateTipText(tip);
    // The cut text fills the limit exactly, with the ellipsis counted in it.
    EXPECT_EQ(Chars(text), kTrayTipMaxChars);
    const std::string head = "Orlavec" + kDash + "Signal High since 14:03:05" + kDash;
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(text.size() - kEllipsis.size()), kEllipsis);
    // What remains between head and ellipsis is made of two-byte characters, so an odd size would
    // mean a cut between C3 and A9.
    EXPECT_EQ((text.size() - head.size() - kEllipsis.size()) % 2, 0u) << "a character was split";
    // A limit that leaves no room for the input keeps the state.
    EXPECT_EQ(StateTipText(tip, 21), "Orlavec" + kDash + "Signal High");
    // The 21 above is 7 for the name, 3 for the dash and 11 for "Signal High". With 12, two
    // characters of the state are left, and no ellipsis is added.
    EXPECT_EQ(StateTipText(tip, 12), "Orlavec" + kDash + "Si");
}

} // namespace
