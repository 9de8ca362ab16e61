#include "app/CommandLine.h"

#include <gtest/gtest.h>

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace orlavec;

namespace {

TCommandLineResult Parse(const char* line) {
    return ParseCommandLine(QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

struct GoodCase {
    const char* Line;
    TRunMode Mode;
};

class GoodArguments : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodArguments, SelectTheMode) {
    const TCommandLineResult r = Parse(GetParam().Line);
    EXPECT_EQ(r.Error, QString()) << GetParam().Line;
    EXPECT_EQ(r.Options.Mode, GetParam().Mode) << GetParam().Line;
}

INSTANTIATE_TEST_SUITE_P(
    Table, GoodArguments,
    ::testing::Values(GoodCase{"", TRunMode::Window}, GoodCase{"--help", TRunMode::Help},
                      GoodCase{"-h", TRunMode::Help}, GoodCase{"--version", TRunMode::Version},
                      GoodCase{"-v", TRunMode::Version}, GoodCase{"--headless", TRunMode::Headless},
                      GoodCase{"--list-devices", TRunMode::ListDevices},
                      GoodCase{"--replay a.wav --launch", TRunMode::Replay},
                      GoodCase{"--headless --help", TRunMode::Help}));

TEST(CommandLine, OverridesAreRead) {
    const TCommandLineResult r =
        Parse("--headless --threshold 40 --high 250ms --down 00h01m00s000ms --config /x.ini "
              "--device 2");
    ASSERT_EQ(r.Error, QString());
    EXPECT_EQ(r.Options.Threshold, 40);
    EXPECT_EQ(r.Options.DelaiHigh, 250);
    EXPECT_EQ(r.Options.DelaiDown, 60000);
    EXPECT_EQ(r.Options.ConfigFile, QStringLiteral("/x.ini"));
    EXPECT_EQ(r.Options.Device, 2);
    EXPECT_FALSE(r.Options.Launch);
    const TCommandLineResult replay = Parse("--replay=/tmp/a.wav --launch --threshold=0");
    ASSERT_EQ(replay.Error, QString());
    EXPECT_EQ(replay.Options.ReplayFile, QStringLiteral("/tmp/a.wav"));
    EXPECT_TRUE(replay.Options.Launch);
    EXPECT_EQ(replay.Options.Threshold, 0);
}

struct BadCase {
    const char* Line;
    const char* ErrorPart;
};

class BadArguments : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadArguments, GiveOneClearLine) {
    const TCommandLineResult r = Parse(GetParam().Line);
    EXPECT_TRUE(r.Error.contains(QString::fromUtf8(GetParam().ErrorPart)))
        << GetParam().Line << " -> " << r.Error.toStdString();
    EXPECT_FALSE(r.Error.contains(QLatin1Char('\n')));
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadArguments,
    ::testing::Values(
        BadCase{"--frobnicate", "frobnicate"}, BadCase{"stray", "stray"},
        BadCase{"--replay", "replay"}, BadCase{"--headless --replay x", "one of"},
        BadCase{"--headless --threshold 256", "256"}, BadCase{"--headless --threshold -1", "-1"},
        BadCase{"--headless --threshold ten", "ten"}, BadCase{"--headless --high 5", "'5'"},
        BadCase{"--replay x --down 00h00m0xs000ms", "00h00m0xs000ms"},
        BadCase{"--headless --launch", "--launch"}, BadCase{"--threshold 3", "--threshold"},
        BadCase{"--replay x --device 1", "--device"}, BadCase{"--headless --device -2", "-2"},
        BadCase{"--headless --threshold 1 --threshold 2", "more than once"}));

TEST(CommandLine, HelpNamesEveryOption) {
    const QString help = CommandLineHelp(QStringLiteral("orlavec"));
    for (const char* option :
         {"--headless", "--replay FILE", "--list-devices", "--config FILE", "--threshold N",
          "--high TIMESPAN", "--down TIMESPAN", "--device N", "--launch", "--help", "--version"}) {
        EXPECT_TRUE(help.contains(QString::fromUtf8(option))) << option;
    }
}

// File names are bytes: every argument comes back byte for byte, and UTF-8 reads as text.
TEST(CommandLine, ArgumentsKeepEveryByte) {
    const struct {
        const char* Bytes;
        const char* What;
    } names[] = {
        {"plain.wav", "ASCII"},
        {"\xC3\xA9t\xC3\xA9.wav", "UTF-8"},
        {"\xF0\x9F\x8E\xB5.wav", "UTF-8 beyond the BMP"},
        {"caf\xE9.wav", "Latin-1"},
        {"\xFF\xFE.wav", "bytes that never start UTF-8"},
        {"cut\xC3", "a cut sequence"},
        {"\xC0\xAF.wav", "an overlong slash"},
        {"\xED\xA0\x80", "an encoded surrogate"},
        {"\xF4\x90\x80\x80", "past U+10FFFF"},
    };
    for (const auto& name : names) {
        EXPECT_EQ(ArgumentBytes(ArgumentText(name.Bytes)), std::string(name.Bytes)) << name.What;
    }
    EXPECT_EQ(ArgumentText("\xC3\xA9t\xC3\xA9.wav"), QStringLiteral("\u00E9t\u00E9.wav"));
    EXPECT_EQ(ArgumentText("\xF0\x9F\x8E\xB5"), QString::fromUtf8("\xF0\x9F\x8E\xB5"));
    const TCommandLineResult r =
        ParseCommandLine({QStringLiteral("--replay"), ArgumentText("caf\xE9.wav"),
                          QStringLiteral("--config"), ArgumentText("\xFF.ini")});
    EXPECT_EQ(ArgumentBytes(r.Options.ReplayFile), "caf\xE9.wav");
    EXPECT_EQ(ArgumentBytes(r.Options.ConfigFile), "\xFF.ini");
}

} // namespace
