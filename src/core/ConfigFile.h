#pragma once

#include "core/IniFile.h"

#include <string>

// The settings file of the program: where it lives, and its values as plain data so that the
// window and a windowless run read and write the same keys with the same defaults.
namespace orlavec {

// The executable's path with the extension of its file name replaced by ".ini" (appended when
// the file name has no dot): /opt/orlavec/orlavec -> /opt/orlavec/orlavec.ini.
std::string IniPathForExe(const std::string& exePath);

// The window section: the executable's file name without folder and extension.
std::string WindowSectionName(const std::string& exePath);

struct TConfigLocation {
    std::string ExePath;
    bool IniBesideExeExists = false;
    bool IniBesideExeWritable = false; // it exists and this user may change it
    bool ExeFolderWritable = false;    // the folder where it is replaced, for the rename
    std::string XdgConfigHome;         // as the environment has it, possibly empty
    std::string Home;
};

// The settings file, loaded and saved.
struct TConfigFile {
    std::string Path;
    // The file beside the executable when Path is the per-user file: its settings are read
    // until a first save makes Path, which starts from its content.
    std::string Origin;
};

// Beside the executable when a save can replace that file: it exists and may be changed, or
// does not exist, in a folder this user may write. Otherwise $XDG_CONFIG_HOME/orlavec/<ini file
// name> (with $HOME/.config when XDG_CONFIG_HOME is unset or not absolute), with the file
// beside the executable as its origin when there is one. Without any usable home folder it
// stays beside the executable.
TConfigFile ConfigFilePath(const TConfigLocation& where);

// ConfigFilePath with the facts taken from the file system and the environment.
TConfigFile FindConfigFile(const std::string& exePath);

inline constexpr const char* kInputSection = "Input";
inline constexpr const char* kDefaultDelaiHigh = "00h00m00s100ms";
inline constexpr const char* kDefaultDelaiDown = "00h00m05s000ms";

// The values of the file, as it stores them. Device is the wave-in device number (-1 the wave
// mapper), not a list index; DeviceName the back end's stable name of that input, which wins
// when present (older files have only the number); Threshold is kept as read, the track bar
// bounds it. Resume is only read: a file says Resume=0 to end monitoring on a lost input.
struct TConfigValues {
    int Top = 0;
    int Left = 0;
    int Width = 0;
    int Height = 0;
    int WindowState = 0;
    bool Notify = false; // desktop notifications of the events
    int Device = -1;
    std::string DeviceName;
    int Threshold = 25;
    bool Record = false;
    std::string DelaiHigh = kDefaultDelaiHigh;
    std::string ShellHigh;
    std::string ParamHigh;
    std::string DelaiDown = kDefaultDelaiDown;
    std::string ShellDown;
    std::string ParamDown;
    bool Resume = true;
};

// Each key of the file, or the same field of `defaults` where the key is missing or does not
// read as its type. The window's keys come from `windowSection`, the others from "Input".
TConfigValues LoadConfigValues(const TIniFile& ini, const std::string& windowSection,
                               const TConfigValues& defaults);

// A text value as it must be written so that it reads back unchanged: the profile reader
// drops blanks around a value and one pair of enclosing quotes, so a value with either
// (" 1h00m00s000ms", the delay with an empty first hour digit) is written inside quotes.
std::string ProtectIniText(const std::string& text);

enum class TSaveOutcome {
    Saved,
    ReadOnly, // the file exists and is read-only: nothing written
    Failed,   // nothing written: the file is as it was
};

// A save that could not be made says so: the file is never changed behind the user's back,
// and a change is never lost without a word.
struct TSaveResult {
    TSaveOutcome Outcome = TSaveOutcome::Saved;
    std::string Message; // unless Saved: "Ne peut écrire dans <path>"
    std::string Reason;  // unless Saved: why, in the system's words
};

// A delay key of the file ("DelaiHigh", "DelaiDown") as the detector uses it.
struct TDelaySetting {
    std::string Text; // the row's 14-character text
    double Ms = 0;
    bool Converted = true; // false: the value was unusable and the key's default stands in
};

// A delay value of the settings file. The 14-character form is kept exactly as written
// (" 1h00m00s000ms" included); the command line's short forms ("5s", "250ms", "1m30s") are
// accepted too and become that form, which is what a save writes back. Any other value gives
// `defaultText`, the key's default, rather than a delay of nothing.
TDelaySetting ReadDelaySetting(const std::string& value, const std::string& defaultText);

// The one report of an unusable delay value: "<file>: DelaiDown=5x is not a delay ...".
std::string BadDelayMessage(const std::string& iniPath, const std::string& key,
                            const std::string& value, const std::string& defaultText);

// Writes every key in one replacement of the file, so that it holds either all the new values
// or all the old ones; keys missing from the file are added in this order: Top, Left, Width,
// Height, WindowState, Notify, then Device, DeviceName, Threshold, Record, DelaiHigh, ShellHigh,
// ParamHigh, DelaiDown, ShellDown, ParamDown. A missing folder of the file is created first.
TSaveResult SaveConfigValues(TIniFile& ini, const std::string& windowSection,
                             const TConfigValues& values);

} // namespace orlavec
