/*
 * Turns the program's arguments into checked options, and those options plus the settings file
 * into the values a run without a window uses. Raw argument bytes first become text that can be
 * turned back into the same bytes, which is what lets a file name outside UTF-8 survive the
 * parser. Parsing stops at the first error and reports it as text, leaving the caller to print and
 * exit. Loading then ranks the sources: a command line value beats the file's, and an unusable
 * delay in the file gives way to its default with a warning.
 */
#include "app/CommandLine.h"

#include "core/ConfigFile.h"
#include "core/LevelText.h"
#include "core/TimeSpan.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <tuple>

namespace orlavec {

namespace {

// Both bounds are inclusive. Text that is no decimal number, a number too large for int and one
// out of range all give nullopt, so callers can report only one kind of error.
std::optional<int> ParseWholeNumber(const QString& text, int low, int high) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// The length of the UTF-8 sequence at `p` (at most `left` bytes), or 0 when it is not one:
// overlong forms, surrogates and code points past U+10FFFF are not.
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t left, char32_t& code) {
    const unsigned char lead = p[0];
    std::size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // C0 and C1 are left out because they could only start overlong forms of values below 0x80,
    // and leads from F5 up would pass U+10FFFF. A bare continuation byte, 80 to BF, matches no
    // branch either.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, which would otherwise read past the end of a sequence cut short.
    if (length > left) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes 0x03 << 6 | 0x29
        // = 0xE9.
        code = code << 6 | (p[i] & 0x3F);
    }
    // The lead byte alone can't rule these out: E0 80 80 has a valid shape but decodes to 0, below
    // the three-byte minimum 0x800, and ED A0 80 decodes to the surrogate 0xD800.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

constexpr char16_t kEscapeBase = 0xDC00; // + a byte that is not UTF-8, from 0x80 to 0xFF

// A level from 0 to 255, or dBFS ("-20dB") turned into the nearest level.
std::optional<int> ParseThreshold(const QString& text) {
    // Decibels are tried first, and text that isn't in that form falls through to the plain
    // number. By the scale in the help text, -12dB is 255 × 10^(-12/20), about 64.05, so level 64.
    if (const std::optional<double> dbfs = ParseDecibels(text.trimmed().toStdString())) {
        if (*dbfs > 0) {
            return std::nullopt; // above the top of the scale
        }
        return LevelForDbfs(*dbfs);
    }
    return ParseWholeNumber(text, 0, kFullScaleLevel);
}

} // namespace

QString ArgumentText(const char* bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t left = std::strlen(bytes);
    QString text;
    // The byte count is enough room: no sequence yields more UTF-16 units than it has bytes, four
    // bytes giving a pair at most.
    text.reserve(static_cast<qsizetype>(left));
    while (left > 0) {
        char32_t code = 0;
        const std::size_t length = Utf8SequenceLength(p, left, code);
        if (length == 0) {
            // Only the one bad byte is escaped and scanning resumes right after it, so valid text
            // that follows is kept: 61 FF C3 A9 becomes "a", U+DCFF, "é". The byte is at least
            // 0x80 here, since anything lower is a sequence of length 1. Decoded text never holds
            // a lone surrogate, so an escape can't be mistaken for a real character.
            text.append(QChar(static_cast<char16_t>(kEscapeBase + *p)));
            ++p;
            --left;
            continue;
        }
        text.append(QString::fromUcs4(&code, 1));
        p += length;
        left -= length;
    }
    return text;
}

std::string ArgumentBytes(const QString& text) {
    std::string bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // Catches only the escapes ArgumentText makes: U+DCFF gives back the byte FF.
        if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
            bytes += static_cast<char>(unit - kEscapeBase);
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
                   text[i + 1].isLowSurrogate()) {
            // A pair is converted whole and its second half skipped, because that half can lie in
            // the escape range: U+1F480 is D83D DC80, and DC80 taken alone would come out as the
            // byte 80.
            bytes += QString(text.constData() + i, 2).toStdString();
            ++i;
        } else {
            bytes += QString(text[i]).toStdString();
        }
    }
    return bytes;
}

// Checks run in a fixed order and the first failure returns. Options may be partly filled by then,
// so a caller must look at Error before using them.
TCommandLineResult ParseCommandLine(const QStringList& arguments) {
    TCommandLineResult result;
    TCommandLine& o = result.Options;

    QCommandLineParser parser;
    // Makes -threshold mean --threshold; by default the parser would read it as a run of
    // one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Descriptions are empty because the help comes from CommandLineHelp, so an option added here
    // must be described there by hand.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption headless(QStringLiteral("headless"), QString());
    const QCommandLineOption replay(QStringLiteral("replay"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption launch(QStringLiteral("launch"), QString());
    const QCommandLineOption json(QStringLiteral("json"), QString());
    const QCommandLineOption listDevices(QStringLiteral("list-devices"), QString());
    const QCommandLineOption config(QStringLiteral("config"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption threshold(QStringLiteral("threshold"), QString(), QStringLiteral("N"));
    const QCommandLineOption device(QStringLiteral("device"), QString(), QStringLiteral("N"));
    const QCommandLineOption exitOnLoss(QStringLiteral("exit-on-loss"), QString());
    const QCommandLineOption high(QStringLiteral("high"), QString(), QStringLiteral("TIMESPAN"));
    const QCommandLineOption down(QStringLiteral("down"), QString(), QStringLiteral("TIMESPAN"));
    const QCommandLineOption metrics(QStringLiteral("metrics"), QString(),
                                     QStringLiteral("[ADDRESS:]PORT"));
    parser.addOptions({help, version, headless, replay, launch, json, listDevices, config,
                       threshold, device, high, down, metrics, exitOnLoss});

    // The parser takes the first entry for the program name and skips it, hence the placeholder;
    // without it the first real argument would be lost. parse() only reports failure, where
    // process() would print a message and exit.
    if (!parser.parse(QStringList{QStringLiteral("orlavec")} + arguments)) {
        result.Error = parser.errorText();
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.Error =
            QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
        return result;
    }
    // The parser lists an option once per occurrence, while value() returns only the last one, so
    // a repeated option would otherwise silently override the earlier value.
    for (const QString& name : parser.optionNames()) {
        if (parser.optionNames().count(name) > 1) {
            result.Error = QStringLiteral("Option '%1' is given more than once.").arg(name);
            return result;
        }
    }

    // Help and version return before the mode and value checks, so --help with a bad --threshold
    // still shows the help. Unknown options, stray arguments and repeats have already been
    // refused. Help wins when both are given.
    if (parser.isSet(help)) {
        o.Mode = TRunMode::Help;
        return result;
    }
    if (parser.isSet(version)) {
        o.Mode = TRunMode::Version;
        return result;
    }
    // A sum of zero is allowed and leaves the mode at Window.
    const int modes =
        int(parser.isSet(headless)) + int(parser.isSet(replay)) + int(parser.isSet(listDevices));
    if (modes > 1) {
        result.Error = QStringLiteral("Choose one of --headless, --replay and --list-devices.");
        return result;
    }
    if (parser.isSet(headless)) {
        o.Mode = TRunMode::Headless;
    } else if (parser.isSet(replay)) {
        o.Mode = TRunMode::Replay;
        o.ReplayFile = parser.value(replay);
    } else if (parser.isSet(listDevices)) {
        o.Mode = TRunMode::ListDevices;
    }
    if (parser.isSet(launch) && o.Mode != TRunMode::Replay) {
        result.Error = QStringLiteral("--launch only applies to --replay.");
        return result;
    }
    o.Launch = parser.isSet(launch);
    if (parser.isSet(exitOnLoss) && o.Mode != TRunMode::Headless) {
        result.Error = QStringLiteral("--exit-on-loss only applies to --headless.");
        return result;
    }
    o.ExitOnLoss = parser.isSet(exitOnLoss);
    // The two modes that run the detector. The options in the loop below are refused in every
    // other mode, the window included, rather than silently ignored.
    const bool detecting = o.Mode == TRunMode::Headless || o.Mode == TRunMode::Replay;
    for (const QCommandLineOption* option : {&threshold, &device, &high, &down, &config, &json}) {
        if (parser.isSet(*option) && !detecting) {
            result.Error = QStringLiteral("--%1 only applies to --headless and --replay.")
                               .arg(option->names().constLast());
            return result;
        }
    }
    if (parser.isSet(metrics)) {
        if (o.Mode != TRunMode::Headless) {
            result.Error = QStringLiteral("--metrics only applies to --headless.");
            return result;
        }
        // Metrics stays empty unless the option is given, so a value here means both that an
        // address was asked for and that it parsed.
        o.Metrics = ParseListenAddress(parser.value(metrics).toStdString());
        if (!o.Metrics) {
            result.Error = QStringLiteral("Bad metrics address '%1': give PORT, IPV4-ADDRESS:PORT "
                                          "or [IPV6-ADDRESS]:PORT, the port from 1 to 65535.")
                               .arg(parser.value(metrics));
            return result;
        }
    }
    // Empty when the option is absent, which LoadRunSettings takes as a request for the usual
    // file.
    o.ConfigFile = parser.value(config);
    o.Json = parser.isSet(json);
    if (parser.isSet(threshold)) {
        o.Threshold = ParseThreshold(parser.value(threshold));
        if (!o.Threshold) {
            result.Error = QStringLiteral("Bad threshold '%1': give a whole number from 0 to 255, "
                                          "or a level in dBFS such as -20dB.")
                               .arg(parser.value(threshold));
            return result;
        }
    }
    if (parser.isSet(device)) {
        // The loop above lets --device through for both detecting modes, so replay, which reads a
        // recording, has to be excluded here.
        if (o.Mode == TRunMode::Replay) {
            result.Error = QStringLiteral("--device does not apply to --replay.");
            return result;
        }
        const QString value = parser.value(device);
        bool number = false;
        // Only decides between number and name. The wide type matters: 3000000000 doesn't fit an
        // int but still counts as a number here, so it fails the range check below instead of
        // being looked up as a device name.
        value.trimmed().toLongLong(&number, 10);
        if (!number) {
            o.DeviceName = value; // a name is looked up when capture starts
        } else {
            // -1 is the default device, so the range starts there rather than at 0.
            o.Device = ParseWholeNumber(value, -1, 1 << 20);
            if (!o.Device) {
                result.Error =
                    QStringLiteral("Bad device '%1': give a number or a name from --list-devices.")
                        .arg(value);
                return result;
            }
        }
    }
    // Each option is paired with the field it fills, so both delays share one check and one
    // message.
    for (const auto& [option, target] :
         {std::pair{&high, &o.DelaiHigh}, std::pair{&down, &o.DelaiDown}}) {
        if (parser.isSet(*option)) {
            *target = ParseDelayArgument(parser.value(*option).toStdString());
            if (!*target) {
                result.Error = QStringLiteral("Bad time span '%1' for --%2: write it as "
                                              "00h00m05s000ms, or as 5s, 1m30s, 250ms.")
                                   .arg(parser.value(*option), option->names().constFirst());
                return result;
            }
        }
    }
    return result;
}

// Expects options that ParseCommandLine accepted, where at most one of Device and DeviceName is
// set. Only a bad --config path makes it fail; unusable delays merely add warnings.
bool LoadRunSettings(const TCommandLine& options, const std::string& executablePath,
                     TRunSettings& settings, QString& error) {
    // The path must go back to its original bytes here, or a name that isn't UTF-8 would point to
    // no file. Origin stays empty for --config, so warnings then name that file itself.
    TConfigFile file{ArgumentBytes(options.ConfigFile), {}};
    // With an error code the filesystem calls don't throw: a path that can't be examined counts as
    // no regular file and ends in the message below.
    std::error_code ec;
    if (file.Path.empty()) {
        file = FindConfigFile(executablePath);
    } else if (!std::filesystem::is_regular_file(file.Path, ec)) {
        error = QStringLiteral("Cannot read the configuration file '%1'.").arg(options.ConfigFile);
        return false;
    }
    const TConfigValues config = LoadConfigValues(
        TIniFile(file.Path, file.Origin), WindowSectionName(executablePath), TConfigValues{});
    // Until a first save, the values come from the origin: a warning names that file.
    const std::string& path =
        file.Origin.empty() || std::filesystem::exists(file.Path, ec) ? file.Path : file.Origin;
    // A device given on the command line replaces the saved one, name and number alike.
    settings.Device = options.Device.value_or(config.Device);
    // A number from the command line clears the saved name, so a configured name can't compete
    // with the number just asked for.
    settings.DeviceName = options.Device ? std::string() : config.DeviceName;
    // A name from the command line leaves the configured number in Device, so both fields can be
    // set and the name has to be considered along with it.
    if (!options.DeviceName.isEmpty()) {
        settings.DeviceName = options.DeviceName.toStdString();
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
        // `given` points to an optional: *given asks whether the command line set the delay,
        // **given is its value in milliseconds. Skipping the rest also means a broken value in the
        // file causes no warning when it is overridden.
        if (*given) {
            *target = **given;
            continue;
        }
        const TDelaySetting delay = ReadDelaySetting(*value, fallback);
        *target = delay.Ms;
        // The default is already in place by now; the warning only tells the user that the file's
        // text wasn't used. Both keys can add one.
        if (!delay.Converted) {
            settings.Warnings.push_back(BadDelayMessage(path, key, *value, fallback));
        }
    }
    // Programs and their parameters have no command line counterpart, so they come from the file
    // alone.
    settings.ProgramHigh = config.ShellHigh;
    settings.ParamsHigh = config.ParamHigh;
    settings.ProgramDown = config.ShellDown;
    settings.ParamsDown = config.ParamDown;
    return true;
}

QString CommandLineHelp(const QString& programName) {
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
    // arg() fills in the place marker %1, so the help text must not contain another % followed by
    // a digit unless a further arg() is added for it.
    return QString::fromUtf8(kHelp).arg(programName);
}

} // namespace orlavec
