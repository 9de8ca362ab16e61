#include "app/CommandLine.h"

#include "core/ConfigFile.h"
#include "core/LevelText.h"
#include "core/TimeSpan.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <tuple>

namespace orlavec {

namespace {

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A whole number in decimal, all of the text but for blanks around it, with an optional sign.
template <typename T> std::optional<T> ParseDecimal(std::string_view text) {
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> ParseWholeNumber(std::string_view text, int low, int high) {
    const std::optional<int> value = ParseDecimal<int>(text);
    if (!value || *value < low || *value > high) {
        return std::nullopt;
    }
    return value;
}

// A level from 0 to 255, or dBFS ("-20dB") turned into the nearest level.
std::optional<int> ParseThreshold(std::string_view text) {
    if (const std::optional<double> dbfs = ParseDecibels(std::string(Trimmed(text)))) {
        if (*dbfs > 0) {
            return std::nullopt; // above the top of the scale
        }
        return LevelForDbfs(*dbfs);
    }
    return ParseWholeNumber(text, 0, kFullScaleLevel);
}

enum class TOption {
    Help,
    Version,
    Headless,
    Replay,
    Launch,
    Json,
    ListDevices,
    Config,
    Threshold,
    Device,
    ExitOnLoss,
    High,
    Down,
    Metrics,
    Count
};

struct TOptionName {
    std::string_view Name;
    TOption Option;
    bool TakesValue;
};

constexpr TOptionName kOptionNames[] = {
    {"h", TOption::Help, false},
    {"help", TOption::Help, false},
    {"v", TOption::Version, false},
    {"version", TOption::Version, false},
    {"headless", TOption::Headless, false},
    {"replay", TOption::Replay, true},
    {"launch", TOption::Launch, false},
    {"json", TOption::Json, false},
    {"list-devices", TOption::ListDevices, false},
    {"config", TOption::Config, true},
    {"threshold", TOption::Threshold, true},
    {"device", TOption::Device, true},
    {"exit-on-loss", TOption::ExitOnLoss, false},
    {"high", TOption::High, true},
    {"down", TOption::Down, true},
    {"metrics", TOption::Metrics, true},
};

// The options as the arguments give them. An option is "--name" or "-name" (the one-letter
// ones too), its value the next argument or what follows "=" in the same one; "-" is an
// argument, and after "--" every argument is one.
class TOptionScan {
public:
    explicit TOptionScan(const std::vector<std::string>& arguments) {
        bool onlyArguments = false;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            const std::string& a = arguments[i];
            if (onlyArguments || a.size() < 2 || a[0] != '-') {
                FArguments.push_back(a);
            } else if (a == "--") {
                onlyArguments = true;
            } else {
                const std::size_t dashes = a[1] == '-' ? 2 : 1;
                Take(std::string_view(a).substr(dashes, a.find('=', dashes) - dashes), a, arguments,
                     i);
            }
        }
    }

    // The one line that says what is wrong with the options; empty when nothing is.
    std::string Error() const {
        if (!FValueError.empty()) {
            return FValueError;
        }
        if (FUnknown.size() == 1) {
            return "Unknown option '" + FUnknown.front() + "'.";
        }
        if (FUnknown.size() > 1) {
            std::string names = FUnknown.front();
            for (std::size_t i = 1; i < FUnknown.size(); ++i) {
                names += ", " + FUnknown[i];
            }
            return "Unknown options: " + names + ".";
        }
        return {};
    }
    const std::vector<std::string>& Arguments() const { return FArguments; }
    // The first option name given more than once, written as given; empty when none is.
    std::string Repeated() const {
        for (const std::string& name : FGiven) {
            if (std::count(FGiven.begin(), FGiven.end(), name) > 1) {
                return name;
            }
        }
        return {};
    }
    bool IsSet(TOption option) const { return FSet[static_cast<std::size_t>(option)]; }
    // The last value given.
    const std::string& Value(TOption option) const {
        return FValues[static_cast<std::size_t>(option)];
    }

private:
    void Take(std::string_view name, const std::string& argument,
              const std::vector<std::string>& arguments, std::size_t& i) {
        const auto known = std::find_if(std::begin(kOptionNames), std::end(kOptionNames),
                                        [name](const TOptionName& n) { return n.Name == name; });
        if (known == std::end(kOptionNames)) {
            FUnknown.emplace_back(name);
            return;
        }
        FGiven.emplace_back(name);
        const auto index = static_cast<std::size_t>(known->Option);
        FSet[index] = true;
        const std::size_t assign = argument.find('=');
        if (!known->TakesValue) {
            if (assign != std::string::npos) {
                FValueError = "Unexpected value after '" + argument.substr(0, assign) + "'.";
            }
        } else if (assign != std::string::npos) {
            FValues[index] = argument.substr(assign + 1);
        } else if (++i < arguments.size()) {
            FValues[index] = arguments[i];
        } else {
            FValueError = "Missing value after '" + argument + "'.";
        }
    }

    static constexpr std::size_t kCount = static_cast<std::size_t>(TOption::Count);
    std::vector<std::string> FArguments;
    std::vector<std::string> FGiven;
    std::vector<std::string> FUnknown;
    std::string FValueError;
    bool FSet[kCount] = {};
    std::string FValues[kCount];
};

} // namespace

TCommandLineResult ParseCommandLine(const std::vector<std::string>& arguments) {
    TCommandLineResult result;
    TCommandLine& o = result.Options;

    const TOptionScan scan(arguments);
    result.Error = scan.Error();
    if (!result.Error.empty()) {
        return result;
    }
    if (!scan.Arguments().empty()) {
        result.Error = "Unexpected argument '" + scan.Arguments().front() + "'.";
        return result;
    }
    if (const std::string name = scan.Repeated(); !name.empty()) {
        result.Error = "Option '" + name + "' is given more than once.";
        return result;
    }

    if (scan.IsSet(TOption::Help)) {
        o.Mode = TRunMode::Help;
        return result;
    }
    if (scan.IsSet(TOption::Version)) {
        o.Mode = TRunMode::Version;
        return result;
    }
    const int modes = int(scan.IsSet(TOption::Headless)) + int(scan.IsSet(TOption::Replay)) +
                      int(scan.IsSet(TOption::ListDevices));
    if (modes > 1) {
        result.Error = "Choose one of --headless, --replay and --list-devices.";
        return result;
    }
    if (scan.IsSet(TOption::Headless)) {
        o.Mode = TRunMode::Headless;
    } else if (scan.IsSet(TOption::Replay)) {
        o.Mode = TRunMode::Replay;
        o.ReplayFile = scan.Value(TOption::Replay);
    } else if (scan.IsSet(TOption::ListDevices)) {
        o.Mode = TRunMode::ListDevices;
    }
    if (scan.IsSet(TOption::Launch) && o.Mode != TRunMode::Replay) {
        result.Error = "--launch only applies to --replay.";
        return result;
    }
    o.Launch = scan.IsSet(TOption::Launch);
    if (scan.IsSet(TOption::ExitOnLoss) && o.Mode != TRunMode::Headless) {
        result.Error = "--exit-on-loss only applies to --headless.";
        return result;
    }
    o.ExitOnLoss = scan.IsSet(TOption::ExitOnLoss);
    const bool detecting = o.Mode == TRunMode::Headless || o.Mode == TRunMode::Replay;
    for (const auto& [option, name] :
         {std::pair{TOption::Threshold, "threshold"}, std::pair{TOption::Device, "device"},
          std::pair{TOption::High, "high"}, std::pair{TOption::Down, "down"},
          std::pair{TOption::Config, "config"}, std::pair{TOption::Json, "json"}}) {
        if (scan.IsSet(option) && !detecting) {
            result.Error = std::string("--") + name + " only applies to --headless and --replay.";
            return result;
        }
    }
    if (scan.IsSet(TOption::Metrics)) {
        if (o.Mode != TRunMode::Headless) {
            result.Error = "--metrics only applies to --headless.";
            return result;
        }
        o.Metrics = ParseListenAddress(scan.Value(TOption::Metrics));
        if (!o.Metrics) {
            result.Error = "Bad metrics address '" + scan.Value(TOption::Metrics) +
                           "': give PORT, IPV4-ADDRESS:PORT or [IPV6-ADDRESS]:PORT, the port "
                           "from 1 to 65535.";
            return result;
        }
    }
    o.ConfigFile = scan.Value(TOption::Config);
    o.Json = scan.IsSet(TOption::Json);
    if (scan.IsSet(TOption::Threshold)) {
        o.Threshold = ParseThreshold(scan.Value(TOption::Threshold));
        if (!o.Threshold) {
            result.Error = "Bad threshold '" + scan.Value(TOption::Threshold) +
                           "': give a whole number from 0 to 255, or a level in dBFS such as "
                           "-20dB.";
            return result;
        }
    }
    if (scan.IsSet(TOption::Device)) {
        if (o.Mode == TRunMode::Replay) {
            result.Error = "--device does not apply to --replay.";
            return result;
        }
        const std::string& value = scan.Value(TOption::Device);
        if (!ParseDecimal<long long>(value)) {
            o.DeviceName = value; // a name is looked up when capture starts
        } else {
            o.Device = ParseWholeNumber(value, -1, 1 << 20);
            if (!o.Device) {
                result.Error =
                    "Bad device '" + value + "': give a number or a name from --list-devices.";
                return result;
            }
        }
    }
    for (const auto& [option, name, target] : {std::tuple{TOption::High, "high", &o.DelaiHigh},
                                               std::tuple{TOption::Down, "down", &o.DelaiDown}}) {
        if (scan.IsSet(option)) {
            *target = ParseDelayArgument(scan.Value(option));
            if (!*target) {
                result.Error = "Bad time span '" + scan.Value(option) + "' for --" + name +
                               ": write it as 00h00m05s000ms, or as 5s, 1m30s, 250ms.";
                return result;
            }
        }
    }
    return result;
}

bool LoadRunSettings(const TCommandLine& options, const std::string& executablePath,
                     TRunSettings& settings, std::string& error) {
    TConfigFile file{options.ConfigFile, {}};
    std::error_code ec;
    if (file.Path.empty()) {
        file = FindConfigFile(executablePath);
    } else if (!std::filesystem::is_regular_file(file.Path, ec)) {
        error = "Cannot read the configuration file '" + options.ConfigFile + "'.";
        return false;
    }
    const TConfigValues config = LoadConfigValues(
        TIniFile(file.Path, file.Origin), WindowSectionName(executablePath), TConfigValues{});
    // Until a first save, the values come from the origin: a warning names that file.
    const std::string& path =
        file.Origin.empty() || std::filesystem::exists(file.Path, ec) ? file.Path : file.Origin;
    // A device given on the command line replaces the saved one, name and number alike.
    settings.Device = options.Device.value_or(config.Device);
    settings.DeviceName = options.Device ? std::string() : config.DeviceName;
    if (!options.DeviceName.empty()) {
        settings.DeviceName = options.DeviceName;
    }
    settings.Resume = config.Resume;
    // The window's track bar keeps the threshold within its range; so does this.
    settings.Threshold = std::clamp(options.Threshold.value_or(config.Threshold), 0, 255);
    // A delay the command line gives replaces the file's, which is then not looked at.
    for (const auto& [key, value, fallback, given, target] :
         {std::tuple{"DelaiHigh", &config.DelaiHigh, kDefaultDelaiHigh, &options.DelaiHigh,
                     &settings.DelaiHigh},
          std::tuple{"DelaiDown", &config.DelaiDown, kDefaultDelaiDown, &options.DelaiDown,
                     &settings.DelaiDown}}) {
        if (*given) {
            *target = **given;
            continue;
        }
        const TDelaySetting delay = ReadDelaySetting(*value, fallback);
        *target = delay.Ms;
        if (!delay.Converted) {
            settings.Warnings.push_back(BadDelayMessage(path, key, *value, fallback));
        }
    }
    settings.ProgramHigh = config.ShellHigh;
    settings.ParamsHigh = config.ParamHigh;
    settings.ProgramDown = config.ShellDown;
    settings.ParamsDown = config.ParamDown;
    return true;
}

std::string CommandLineHelp(const std::string& programName) {
    static const char* const kHelp = R"(Usage: %1 [OPTION]...
Listens to an audio input and runs programs when a signal appears ("Signal High")
or goes away ("Signal Down"). Without options the window starts, hidden in the tray.

Modes:
      --headless         monitor without a window: capture at once, write each log
                         line to standard output and launch the actions; SIGINT,
                         SIGTERM or SIGHUP stops capturing and exits
      --replay FILE      run the detector over a recording as fast as it can, in
                         audio time, and print each log line with the audio time
                         (HH:MM:SS.mmm); any format libsndfile reads; FILE "-"
                         reads standard input
      --list-devices     print the input devices, numbered as the "Device" setting
                         counts them (-1 is the default device)

Options for --headless and --replay:
      --config FILE      read the settings from FILE instead of the usual place
      --threshold N      threshold from 0 to 255 instead of the configured one, or
                         in dBFS (-20dB), which gives the nearest level:
                         20*log10(level/255) dBFS, so -12dB is 64
      --high TIMESPAN    delay of "Signal High", as 00h00m00s100ms or with units
                         in the order h, m, s, ms: 100ms, 5s, 1m30s
      --down TIMESPAN    delay of "Signal Down", written the same way
      --device N|NAME    with --headless: the input device, numbered as
                         --list-devices prints them, or named as it shows it
                         (or by the sound server's name of the source)
      --exit-on-loss     with --headless: exit with status 1 when the input is
                         lost or stops delivering sound, instead of waiting for
                         it to come back
      --launch           with --replay: launch the configured programs too
      --json             write each log line as one JSON object: "time" (ISO 8601
                         with milliseconds and offset; with --replay, the audio
                         time in milliseconds), "event" (Start, Stop, High, Down,
                         NotStarted, Note; Lost, Missing, Stalled for the
                         input), "level", "threshold", "device"
      --metrics [ADDRESS:]PORT
                         with --headless: serve Prometheus metrics at
                         http://ADDRESS:PORT/metrics; ADDRESS is 127.0.0.1 unless
                         given, [::1] and [::] are IPv6 addresses

  -h, --help             show this help and exit
  -v, --version          show the version and exit

Launched programs find the event in their environment: ORLAVEC_EVENT (High or
Down), ORLAVEC_LEVEL (the level, 0 to 255), ORLAVEC_THRESHOLD and ORLAVEC_DEVICE.

A lost input (unplugged, or its sound server gone) is logged with "Signal Stop"
and an "Input lost" line, and capture resumes with "Signal Start" once it is back.
Set Resume=0 in the [Input] section of the settings to stop monitoring instead.

Exit status: 0 on success, 1 when monitoring fails (or the input is lost, with
--exit-on-loss), 2 for bad arguments, an unreadable recording or an unknown device
number.
)";
    // The program's name stands where the text says %1.
    const std::string_view text = kHelp;
    const std::size_t at = text.find("%1");
    std::string help(text.substr(0, at));
    help += programName;
    help += text.substr(at + 2);
    return help;
}

} // namespace orlavec
