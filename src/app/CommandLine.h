#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orlavec {

enum class TRunMode { Window, Headless, Replay, ListDevices, Help, Version };

struct TCommandLine {
    TRunMode Mode = TRunMode::Window;
    QString ReplayFile;
    bool Launch = false;
    QString ConfigFile; // empty: the usual place
    std::optional<int> Threshold;
    std::optional<int> Device;
    std::optional<double> DelaiHigh; // milliseconds
    std::optional<double> DelaiDown;
};

struct TCommandLineResult {
    TCommandLine Options;
    QString Error; // one line; empty when the arguments are good
};

// The arguments after the program name. Never exits and never prints.
TCommandLineResult ParseCommandLine(const QStringList& arguments);

// The text of --help.
QString CommandLineHelp(const QString& programName);

} // namespace orlavec
