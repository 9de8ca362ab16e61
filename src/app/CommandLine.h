#pragma once

#include "core/ListenAddress.h"
#include "core/RunSettings.h"

#include <optional>
#include <string>
#include <vector>

namespace orlavec {

enum class TRunMode { Window, Headless, Replay, ListDevices, Help, Version };

struct TCommandLine {
    TRunMode Mode = TRunMode::Window;
    std::string ReplayFile; // the argument's bytes: a file name may hold any bytes
    bool Launch = false;
    bool Json = false;      // log lines as JSON objects
    std::string ConfigFile; // the argument's bytes; empty: the usual place
    std::optional<int> Threshold;
    std::optional<int> Device;
    std::string DeviceName; // --device with a name rather than a number
    bool ExitOnLoss = false;
    std::optional<double> DelaiHigh; // milliseconds
    std::optional<double> DelaiDown;
    std::optional<TListenAddress> Metrics; // --headless only
};

struct TCommandLineResult {
    TCommandLine Options;
    std::string Error; // one line; empty when the arguments are good
};

// The arguments after the program name, as they came. Never exits and never prints.
// "--name value", "--name=value" and "-name" alike; "--" ends the options.
TCommandLineResult ParseCommandLine(const std::vector<std::string>& arguments);

// The settings file (the usual one, or --config) read as the window reads it, with the
// overrides of the command line, for the modes without a window. False with `error` set when
// --config names no readable file. A delay value of the file that cannot be used gives the
// key's default and a line in `settings.Warnings`.
bool LoadRunSettings(const TCommandLine& options, const std::string& executablePath,
                     TRunSettings& settings, std::string& error);

// The text of --help.
std::string CommandLineHelp(const std::string& programName);

} // namespace orlavec
