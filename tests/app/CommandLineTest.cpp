#include "app/CommandLine.h"

#include "../core/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace orlavec;

namespace {

// The words of `line`, split at its blanks.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

TCommandLineResult Parse(const char* line) {
    return ParseCommandLine(Words(line));
}

struct GoodCase {
    const char* Line;
    TRunMode Mode;
};

class GoodArguments : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodArguments, SelectTheMode) {
    const TCommandLineResult r = Parse(GetParam().Line);
    EXPECT_EQ(r.Error, "") << GetParam().Line;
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

TEST(CommandLine, OverridesAreRead) {
    const TCommandLineResult r =
        Parse("--headless --threshold 40 --high 250ms --down 00h01m00s000ms --config /x.ini "
              "--device 2");
    ASSERT_EQ(r.Error, "");
    EXPECT_EQ(r.Options.Threshold, 40);
    EXPECT_EQ(r.Options.DelaiHigh, 250);
    EXPECT_EQ(r.Options.DelaiDown, 60000);
    EXPECT_EQ(r.Options.ConfigFile, "/x.ini");
    EXPECT_EQ(r.Options.Device, 2);
    EXPECT_FALSE(r.Options.Launch);
    const TCommandLineResult replay = Parse("--replay=/tmp/a.wav --launch --threshold=0");
    ASSERT_EQ(replay.Error, "");
    EXPECT_EQ(replay.Options.ReplayFile, "/tmp/a.wav");
    EXPECT_TRUE(replay.Options.Launch);
    EXPECT_EQ(replay.Options.Threshold, 0);
    EXPECT_FALSE(replay.Options.Metrics.has_value());
}

// The address rules themselves are the listen address's own; here, that the option reaches
// them and stays with the headless monitor.
TEST(CommandLine, MetricsAddressIsRead) {
    for (const auto& [line, expected] :
         {std::pair{"--headless --metrics 9101", TListenAddress{"127.0.0.1", 9101, false}},
          std::pair{"--metrics=[::1]:9102 --headless", TListenAddress{"::1", 9102, true}},
          std::pair{"--headless --metrics 0.0.0.0:80", TListenAddress{"0.0.0.0", 80, false}}}) {
        const TCommandLineResult r = Parse(line);
        ASSERT_EQ(r.Error, "") << line;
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
    const std::string value = GetParam().Value;
    for (const std::vector<std::string>& form :
         {std::vector<std::string>{"--headless", "--threshold", value},
          std::vector<std::string>{"--headless", "--threshold=" + value}}) {
        const TCommandLineResult r = ParseCommandLine(form);
        ASSERT_EQ(r.Error, "") << GetParam().Value;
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
    EXPECT_NE(r.Error.find(GetParam().ErrorPart), std::string::npos)
        << GetParam().Line << " -> " << r.Error;
    EXPECT_EQ(r.Error.find('\n'), std::string::npos);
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
    const test::TTempFolder folder;
    const std::string path = folder.Path("orlavec.ini");
    std::ofstream(path) << "[Input]\nDevice=3\nDeviceName=desk.monitor\nResume=0\n";
    struct TCase {
        const char* Device; // the --device argument, if any
        int Number;
        std::string Name;
    } cases[] = {
        {nullptr, 3, "desk.monitor"},
        {"1", 1, ""},
        {"-1", -1, ""},
        {"Monitor of Studio Desk", 3, "Monitor of Studio Desk"},
        {"usb.monitor", 3, "usb.monitor"},
        // Past what a number can hold: a name, as any other word.
        {"99999999999999999999", 3, "99999999999999999999"},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> args{"--headless", "--config", path};
        const std::string device = c.Device != nullptr ? c.Device : "(none)";
        if (c.Device != nullptr) {
            args.insert(args.end(), {"--device", c.Device});
        }
        const TCommandLineResult r = ParseCommandLine(args);
        ASSERT_EQ(r.Error, "") << device;
        TRunSettings settings;
        std::string error;
        ASSERT_TRUE(LoadRunSettings(r.Options, "/nowhere/orlavec", settings, error));
        EXPECT_EQ(settings.Device, c.Number) << device;
        EXPECT_EQ(settings.DeviceName, c.Name) << device;
        EXPECT_FALSE(settings.Resume);
    }
}

TEST(CommandLine, HelpNamesEveryOption) {
    const std::string help = CommandLineHelp("orlavec");
    EXPECT_EQ(help.rfind("Usage: orlavec [OPTION]...\n", 0), 0u);
    for (const char* option :
         {"--headless", "--replay FILE", "--list-devices", "--config FILE", "--threshold N",
          "--high TIMESPAN", "--down TIMESPAN", "--device N", "--launch", "--json", "-20dB",
          "nearest level", "--metrics [ADDRESS:]PORT", "--help", "--version", "--exit-on-loss"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

// File names are bytes: every argument comes back byte for byte, UTF-8 or not.
TEST(CommandLine, ArgumentsKeepEveryByte) {
    for (const char* name : {"plain.wav", "\xC3\xA9t\xC3\xA9.wav", "caf\xE9.wav", "\xFF\xFE.wav",
                             "cut\xC3", "\xED\xA0\x80"}) {
        const TCommandLineResult r =
            ParseCommandLine({"--replay", name, "--config", std::string(name) + ".ini"});
        ASSERT_EQ(r.Error, "") << name;
        EXPECT_EQ(r.Options.ReplayFile, name);
        EXPECT_EQ(r.Options.ConfigFile, std::string(name) + ".ini");
        EXPECT_EQ(ParseCommandLine({"--replay=" + std::string(name)}).Options.ReplayFile, name);
    }
}

// How options, values and plain arguments are told apart, and the line each mistake gives.
TEST(CommandLine, OptionsValuesAndArgumentsAreToldApart) {
    struct TCase {
        std::vector<std::string> Arguments;
        std::string Error;
        std::string ReplayFile;
    } cases[] = {
        // The next argument is the value, whatever it looks like; "-" is standard input.
        {{"--replay", "--json"}, "", "--json"},
        {{"--replay", "-"}, "", "-"},
        {{"--replay="}, "", ""},
        {{"-replay", "a.wav", "-json"}, "", "a.wav"},
        {{"--replay", "a.wav", "--"}, "", "a.wav"},
        {{"--replay"}, "Missing value after '--replay'.", ""},
        {{"--replay", "a.wav", "--threshold"}, "Missing value after '--threshold'.", "a.wav"},
        {{"--headless=1"}, "Unexpected value after '--headless'.", ""},
        {{"--frob"}, "Unknown option 'frob'.", ""},
        {{"--replay", "a.wav", "--frob", "-x=1"}, "Unknown options: frob, x.", ""},
        {{"-hv"}, "Unknown option 'hv'.", ""},
        {{"--=1", "-="}, "Unknown options: , .", ""},
        // A missing value says so before unknown options do.
        {{"--frob", "--replay"}, "Missing value after '--replay'.", ""},
        {{"-"}, "Unexpected argument '-'.", ""},
        {{"--", "--help"}, "Unexpected argument '--help'.", ""},
        {{""}, "Unexpected argument ''.", ""},
        {{"--help", "-help"}, "Option 'help' is given more than once.", ""},
        {{"--replay", "a.wav", "--high", "1s", "--high=2s"},
         "Option 'high' is given more than once.",
         ""},
        {{"--replay", "a.wav", "--threshold", " +40 "}, "", "a.wav"},
        {{"--replay", "a.wav", "--threshold", "+-40"}, "Bad threshold '+-40'", ""},
        {{"--replay", "a.wav", "--threshold", "0x10"}, "Bad threshold '0x10'", ""},
    };
    for (const TCase& c : cases) {
        std::string line;
        for (const std::string& a : c.Arguments) {
            line += "[" + a + "]";
        }
        const TCommandLineResult r = ParseCommandLine(c.Arguments);
        if (c.Error.empty()) {
            EXPECT_EQ(r.Error, "") << line;
            EXPECT_EQ(r.Options.ReplayFile, c.ReplayFile) << line;
        } else {
            EXPECT_EQ(r.Error.rfind(c.Error, 0), 0u) << line << " -> " << r.Error;
        }
    }
    EXPECT_EQ(Parse("--replay a.wav --threshold +40").Options.Threshold, 40);
    EXPECT_EQ(Parse("-h -help").Options.Mode, TRunMode::Help); // two names of one option
}

class RunSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(Dir.Root().empty()); }

    // The settings of a file holding `input` as its [Input] section, with `arguments`.
    TRunSettings Load(const std::string& input, const char* arguments = "--headless") {
        const std::string ini = Dir.Path("orlavec.ini");
        std::ofstream(ini, std::ios::trunc) << "[Input]\n" << input;
        TCommandLineResult r = Parse(arguments);
        EXPECT_EQ(r.Error, "");
        r.Options.ConfigFile = ini;
        TRunSettings settings;
        std::string error;
        EXPECT_TRUE(LoadRunSettings(r.Options, Dir.Path("orlavec"), settings, error)) << error;
        return settings;
    }

    test::TTempFolder Dir;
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
