/*
 * Feeds command lines to the parser and the settings loader and checks what comes out: the mode,
 * the option values or a one-line error, where an empty Error means the line was accepted. Tables
 * hold the accepted and the refused lines; single tests follow a value from its text to the
 * options. RunSettingsTest goes one step further and merges the options with a settings file it
 * writes itself, which shows which of the two wins and when a warning is given.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace orlavec;

namespace {

// Drops empty pieces, so an empty line gives an empty argument list. There is no quoting: an
// argument that holds a space needs a list passed straight to ParseCommandLine.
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

// No argument at all opens the window. --help wins over --headless on the same line, while
// --launch, --json and --exit-on-loss leave the mode as it is.
INSTANTIATE_TEST_SUITE_P(
    Table, GoodArguments,
    ::testing::Values(GoodCase{"", TRunMode::Window}, GoodCase{"--help", TRunMode::Help},
                      GoodCase{"-h", TRunMode::Help}, GoodCase{"--version", TRunMode::Version},
                      GoodCase{"-v", TRunMode::Version}, GoodCase{"--headless", TRunMode::Headless},
                      GoodCase{"--list-devices", TRunMode::ListDevices},
                      GoodCase{"--replay a.wav --launch", TRunMode::Replay},
                      GoodCase{"--headless --help", TRunMode::Help},
                      GoodCase{"--headless --json", TRunMode::Headless},
                      GoodCase{"--replay a.wav --json", TRunMode::Replay},
                      GoodCase{"--headless --exit-on-loss", TRunMode::Headless}));

// Covers both spellings, a value as its own argument and one joined with '='. Delays come out in
// milliseconds: 00h01m00s000ms is one minute, 60000.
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
    EXPECT_FALSE(replay.Options.Metrics.has_value());
}

// The address rules themselves are the listen address's own; here, that the option reaches
// them and stays with the headless monitor.
TEST(CommandLine, MetricsAddressIsRead) {
    // A bare port listens on 127.0.0.1. Brackets part an IPv6 address from its port and are gone
    // from the result. The second line puts --metrics before --headless, so the check that they
    // belong together must not depend on their order.
    for (const auto& [line, expected] :
         {std::pair{"--headless --metrics 9101", TListenAddress{"127.0.0.1", 9101, false}},
          std::pair{"--metrics=[::1]:9102 --headless", TListenAddress{"::1", 9102, true}},
          std::pair{"--headless --metrics 0.0.0.0:80", TListenAddress{"0.0.0.0", 80, false}}}) {
        const TCommandLineResult r = Parse(line);
        ASSERT_EQ(r.Error, QString()) << line;
        EXPECT_EQ(r.Options.Metrics, expected) << line;
    }
    EXPECT_FALSE(Parse("--headless").Options.Metrics.has_value());
}

TEST(CommandLine, JsonIsOffUnlessAsked) {
    EXPECT_FALSE(Parse("--headless").Options.Json);
    EXPECT_TRUE(Parse("--headless --json").Options.Json);
    EXPECT_TRUE(Parse("--replay a.wav --json --launch").Options.Json);
}

struct ThresholdCase {
    const char* Value;
    int Level;
};

class ThresholdArgument : public ::testing::TestWithParam<ThresholdCase> {};

// A level, or dBFS turned into the nearest level.
TEST_P(ThresholdArgument, GivesTheLevel) {
    // The first form splits into two arguments, so "-12dB" arrives alone with a leading dash and
    // must be taken as the value, not as an option.
    for (const QString& form :
         {QStringLiteral("--threshold %1"), QStringLiteral("--threshold=%1")}) {
        const TCommandLineResult r =
            ParseCommandLine(QStringList{QStringLiteral("--headless")} +
                             form.arg(QString::fromUtf8(GetParam().Value)).split(QLatin1Char(' ')));
        ASSERT_EQ(r.Error, QString()) << GetParam().Value;
        EXPECT_EQ(r.Options.Threshold, GetParam().Level) << GetParam().Value;
    }
}

// The dB rows agree with 255 × 10^(dB/20), rounded. For -12dB that is 255 × 0.2512 = 64.05, so 64;
// for -9.3dBFS it is 87.4, so 87, where a full scale of 256 would give 88. At -60dB the product is
// 0.255 and the level falls to 0.
INSTANTIATE_TEST_SUITE_P(Table, ThresholdArgument,
                         ::testing::Values(ThresholdCase{"-12dB", 64}, ThresholdCase{"-6dB", 128},
                                           ThresholdCase{"0dB", 255}, ThresholdCase{"-9.3dBFS", 87},
                                           ThresholdCase{"-60dB", 0}, ThresholdCase{"40", 40},
                                           ThresholdCase{"0", 0}, ThresholdCase{"255", 255}));

struct BadCase {
    const char* Line;
    const char* ErrorPart;
};

class BadArguments : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadArguments, GiveOneClearLine) {
    const TCommandLineResult r = Parse(GetParam().Line);
    // An accepted line fails here too, since its empty Error cannot contain the expected part.
    EXPECT_TRUE(r.Error.contains(QString::fromUtf8(GetParam().ErrorPart)))
        << GetParam().Line << " -> " << r.Error.toStdString();
    EXPECT_FALSE(r.Error.contains(QLatin1Char('\n')));
}

// Some rows sit just past a limit: threshold 256 is above the top level 255, and 65536 is one
// above the highest port. Others lack a unit: -12 is refused although -12dB is a level, and 5
// although 250ms is a delay. The rest include options given twice or beside a mode they do not
// belong to.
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
        BadCase{"--headless --threshold 1 --threshold 2", "more than once"},
        BadCase{"--headless --threshold 3dB", "3dB"}, BadCase{"--headless --threshold -12", "-12"},
        BadCase{"--headless --threshold -12xB", "-12xB"}, BadCase{"--json", "--json"},
        BadCase{"--list-devices --json", "--json"},
        BadCase{"--metrics 9101", "--metrics only applies to --headless"},
        BadCase{"--replay x --metrics 9101", "--metrics only applies to --headless"},
        BadCase{"--list-devices --metrics 9101", "--metrics only applies to --headless"},
        BadCase{"--headless --metrics 65536", "'65536'"},
        BadCase{"--headless --metrics localhost:9101", "'localhost:9101'"},
        BadCase{"--headless --metrics ::1:9101", "[IPV6-ADDRESS]:PORT"},
        BadCase{"--headless --metrics", "metrics"},
        BadCase{"--headless --metrics 1 --metrics 2", "more than once"},
        BadCase{"--exit-on-loss", "--exit-on-loss"},
        BadCase{"--replay x --exit-on-loss", "--exit-on-loss"}));

// The input by name, from the file or the command line; a number given by hand replaces a
// saved name, and a name given by hand replaces a saved number.
TEST(CommandLine, TheDeviceIsKnownByNameOrNumber) {
    const QString path = QDir::temp().filePath(
        QStringLiteral("orlavec-cli-%1.ini").arg(QCoreApplication::applicationPid()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Saves both a number and a name, so that a case shows which of them an argument replaces.
    file.write("[Input]\nDevice=3\nDeviceName=desk.monitor\nResume=0\n");
    file.close();
    // A null Device means no argument, which leaves the saved 3 and desk.monitor. A number also
    // clears the saved name; a name leaves the number at 3 and replaces the name alone.
    struct TCase {
        QString Device; // the --device argument, if any
        int Number;
        std::string Name;
    } cases[] = {
        {{}, 3, "desk.monitor"},
        {QStringLiteral("1"), 1, ""},
        {QStringLiteral("-1"), -1, ""},
        {QStringLiteral("Monitor of Studio Desk"), 3, "Monitor of Studio Desk"},
        {QStringLiteral("usb.monitor"), 3, "usb.monitor"},
    };
    for (const TCase& c : cases) {
        QStringList args{QStringLiteral("--headless"), QStringLiteral("--config"), path};
        if (!c.Device.isNull()) {
            args << QStringLiteral("--device") << c.Device;
        }
        const TCommandLineResult r = ParseCommandLine(args);
        ASSERT_EQ(r.Error, QString()) << c.Device.toStdString();
        TRunSettings settings;
        QString error;
        ASSERT_TRUE(LoadRunSettings(r.Options, "/nowhere/orlavec", settings, error));
        EXPECT_EQ(settings.Device, c.Number) << c.Device.toStdString();
        EXPECT_EQ(settings.DeviceName, c.Name) << c.Device.toStdString();
        EXPECT_FALSE(settings.Resume);
    }
    QFile::remove(path);
}

// Looks for pieces of the help text. "-20dB" and "nearest level" make sure that the decibel form
// of --threshold is explained, not just the number.
TEST(CommandLine, HelpNamesEveryOption) {
    const QString help = CommandLineHelp(QStringLiteral("orlavec"));
    for (const char* option :
         {"--headless", "--replay FILE", "--list-devices", "--config FILE", "--threshold N",
          "--high TIMESPAN", "--down TIMESPAN", "--device N", "--launch", "--json", "-20dB",
          "nearest level", "--metrics [ADDRESS:]PORT", "--help", "--version", "--exit-on-loss"}) {
        EXPECT_TRUE(help.contains(QString::fromUtf8(option))) << option;
    }
}

// File names are bytes: every argument comes back byte for byte, and UTF-8 reads as text.
TEST(CommandLine, ArgumentsKeepEveryByte) {
    // Plain UTF-8 decoding puts a replacement character in place of invalid bytes, after which the
    // file name could not be rebuilt. The cases therefore mix valid text with sequences that UTF-8
    // forbids.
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
    // The round trip alone would also pass if valid UTF-8 were kept in some escaped form; these
    // two lines require readable text.
    EXPECT_EQ(ArgumentText("\xC3\xA9t\xC3\xA9.wav"), QStringLiteral("\u00E9t\u00E9.wav"));
    EXPECT_EQ(ArgumentText("\xF0\x9F\x8E\xB5"), QString::fromUtf8("\xF0\x9F\x8E\xB5"));
    const TCommandLineResult r =
        ParseCommandLine({QStringLiteral("--replay"), ArgumentText("caf\xE9.wav"),
                          QStringLiteral("--config"), ArgumentText("\xFF.ini")});
    EXPECT_EQ(ArgumentBytes(r.Options.ReplayFile), "caf\xE9.wav");
    EXPECT_EQ(ArgumentBytes(r.Options.ConfigFile), "\xFF.ini");
}

// Gives each test a temporary folder of its own, removed with the fixture, so no settings file is
// left over from another test.
class RunSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

    // The settings of a file holding `input` as its [Input] section, with `arguments`.
    TRunSettings Load(const QByteArray& input, const char* arguments = "--headless") {
        const QString ini = Dir.filePath(QStringLiteral("orlavec.ini"));
        QFile file(ini);
        // EXPECT, not ASSERT: an ASSERT returns without a value, which a function returning
        // settings cannot do. Truncate lets one test call Load again on the same path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Input]\n" + input);
        file.close();
        TCommandLineResult r = Parse(arguments);
        EXPECT_EQ(r.Error, QString());
        // Set after parsing, because Parse would break a path that holds a space into several
        // arguments.
        r.Options.ConfigFile = ini;
        TRunSettings settings;
        QString error;
        EXPECT_TRUE(LoadRunSettings(
            r.Options, Dir.filePath(QStringLiteral("orlavec")).toStdString(), settings, error))
            << error.toStdString();
        return settings;
    }

    QTemporaryDir Dir;
};

TEST_F(RunSettingsTest, DelaysReadTheShortFormsOfTheCommandLine) {
    const TRunSettings s = Load("DelaiHigh=250ms\nDelaiDown=5s\n");
    EXPECT_EQ(s.DelaiHigh, 250);
    EXPECT_EQ(s.DelaiDown, 5000);
    EXPECT_TRUE(s.Warnings.empty());
    // One minute and thirty seconds, 90 × 1000 ms.
    EXPECT_EQ(Load("DelaiDown=1m30s\n").DelaiDown, 90000);
}

TEST_F(RunSettingsTest, AnUnusableDelayGivesTheDefaultAndOneWarning) {
    const TRunSettings s = Load("DelaiHigh=00h00m01s000ms\nDelaiDown=5x\n");
    EXPECT_EQ(s.DelaiHigh, 1000);
    EXPECT_EQ(s.DelaiDown, 5000); // the key's default, not 0
    // DelaiHigh reads well as 1000 ms, so the single warning belongs to DelaiDown. It quotes the
    // text as found and writes the 5000 ms default in the long form.
    ASSERT_EQ(s.Warnings.size(), 1u);
    EXPECT_NE(s.Warnings[0].find("DelaiDown=5x is not a delay"), std::string::npos);
    EXPECT_NE(s.Warnings[0].find("using 00h00m05s000ms"), std::string::npos);
    const TRunSettings high = Load("DelaiHigh=soon\n");
    EXPECT_EQ(high.DelaiHigh, 100);
    EXPECT_EQ(high.Warnings.size(), 1u);
}

TEST_F(RunSettingsTest, ADelayOfTheCommandLineLeavesTheFilesValueUnread) {
    // The test above shows that 5x gives a warning once it is read, so the empty list below proves
    // that --down kept it from being read.
    const TRunSettings s = Load("DelaiDown=5x\n", "--headless --down 2s");
    EXPECT_EQ(s.DelaiDown, 2000);
    EXPECT_TRUE(s.Warnings.empty());
}

} // namespace
