#pragma once

#include "core/ListenAddress.h"
#include "core/RunSettings.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace orlavec {

enum class TRunMode { Window, Headless, Replay, ListDevices, Help, Version };

struct TCommandLine {
    TRunMode Mode = TRunMode::Window;
    QString ReplayFile; // as ArgumentText gives it
    bool Launch = false;
    bool Json = false;  // log lines as JSON objects
    QString ConfigFile; // as ArgumentText gives it; empty: the usual place
    std::optional<int> Threshold;
    std::optional<int> Device;
    QString DeviceName; // --device with a name rather than a number
    bool ExitOnLoss = false;
    std::optional<double> DelaiHigh; // milliseconds
    std::optional<double> DelaiDown;
    std::optional<TListenAddress> Metrics; // --headless only
};

struct TCommandLineResult {
    TCommandLine Options;
    QString Error; // one line; empty when the arguments are good
};

// An argument as text that keeps every byte of it: a file name may hold any bytes, not only
// UTF-8. Bytes that are not part of UTF-8 text become the code units U+DC80 to U+DCFF,
// which ArgumentBytes turns back into those bytes.
QString ArgumentText(const char* bytes);
std::string ArgumentBytes(const QString& text);

// The arguments after the program name. Never exits and never prints.
TCommandLineResult ParseCommandLine(const QStringList& arguments);

// The settings file (the usual one, or --config) read as the window reads it, with the
// overrides of the command line, for the modes without a window. False with `error` set when
// --config names no readable file. A delay value of the file that cannot be used gives the
// key's default and a line in `settings.Warnings`.
bool LoadRunSettings(const TCommandLine& options, const std::string& executablePath,
                     TRunSettings& settings, QString& error);

// The text of --help.
QString CommandLineHelp(const QString& programName);

} // namespace orlavec
