/*
 * Decides where the settings file lives and moves settings between it and TConfigValues.
 * FindConfigFile gathers the facts from the disk and the environment; ConfigFilePath then chooses
 * from those facts alone. Loading falls back to the given defaults key by key, while saving hands
 * its values over in one call and reports the outcome. Delay texts have their own reader, which
 * also tells whether the default had to step in.
 */
#include "core/ConfigFile.h"

#include "core/TimeSpan.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace orlavec {

namespace {

// Gives 0 when there is no slash, so that substr from the result yields the file name either way.
std::size_t FileNameStart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string EnvText(const char* name) {
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    // Unset and empty look alike to the caller.
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

} // namespace

std::string IniPathForExe(const std::string& exePath) {
    const std::size_t nameStart = FileNameStart(exePath);
    const std::size_t dot = exePath.rfind('.');
    // A dot before the name belongs to a folder: /opt/app.d/tool becomes /opt/app.d/tool.ini,
    // while /opt/tool.exe becomes /opt/tool.ini.
    if (dot == std::string::npos || dot < nameStart) {
        return exePath + ".ini";
    }
    return exePath.substr(0, dot) + ".ini";
}

std::string WindowSectionName(const std::string& exePath) {
    // The folder is cut off first so that the search for a dot sees the name alone: /opt/a.b/tool
    // gives tool.
    const std::string name = exePath.substr(FileNameStart(exePath));
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

TConfigFile ConfigFilePath(const TConfigLocation& where) {
    const std::string beside = IniPathForExe(where.ExePath);
    // An existing file must be writable too: the folder's permission alone would let a rename
    // replace a read-only file.
    const bool besideSaves =
        where.ExeFolderWritable && (!where.IniBesideExeExists || where.IniBesideExeWritable);
    if (besideSaves) {
        return {beside, {}};
    }
    std::string base;
    // Only absolute paths count, as a relative one would tie the location to the current
    // directory.
    if (!where.XdgConfigHome.empty() && where.XdgConfigHome.front() == '/') {
        base = where.XdgConfigHome;
    } else if (!where.Home.empty() && where.Home.front() == '/') {
        base = where.Home + "/.config";
    } else {
        // No usable base folder, so the file beside the program is named even though saving there
        // may fail.
        return {beside, {}};
    }
    // A lone slash stays, as it is the root folder.
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    // The second field carries the existing file beside the program, or stays empty when there is
    // none.
    return {base + "/orlavec/" + beside.substr(FileNameStart(beside)),
            where.IniBesideExeExists ? beside : std::string()};
}

TConfigFile FindConfigFile(const std::string& exePath) {
    TConfigLocation where;
    where.ExePath = exePath;
    const std::string beside = IniPathForExe(exePath);
    // With an error_code these calls report a failure instead of throwing; a failed exists counts
    // as no file.
    std::error_code error;
    where.IniBesideExeExists = std::filesystem::exists(beside, error);
    where.IniBesideExeWritable = where.IniBesideExeExists && !IsReadOnlyFile(beside);
    // A save replaces the file by a rename in its folder: the link's target's, for a link.
    std::string replaced = beside;
    if (where.IniBesideExeExists) {
        const std::filesystem::path real = std::filesystem::canonical(beside, error);
        if (!error) {
            replaced = real.string();
        }
    }
    const std::size_t nameStart = FileNameStart(replaced);
    // A bare file name lies in the current directory, and access fails on an empty path.
    const std::string folder = nameStart == 0 ? "." : replaced.substr(0, nameStart);
    where.ExeFolderWritable = ::access(folder.c_str(), W_OK) == 0;
    where.XdgConfigHome = EnvText("XDG_CONFIG_HOME");
    where.Home = EnvText("HOME");
    return ConfigFilePath(where);
}

TConfigValues LoadConfigValues(const TIniFile& ini, const std::string& windowSection,
                               const TConfigValues& defaults) {
    const std::string input = kInputSection;
    // One reading of the file for all the keys. Numbers are read as ReadInteger reads them:
    // the text of the key, or the default when it does not read as a number.
    const std::vector<std::string> t = ini.ReadStrings({
        {windowSection, "Top", ""},
        {windowSection, "Left", ""},
        {windowSection, "Width", ""},
        {windowSection, "Height", ""},
        {windowSection, "WindowState", ""},
        {input, "Device", ""},
        {input, "Threshold", ""},
        {input, "Record", ""},
        {input, "DelaiHigh", defaults.DelaiHigh},
        {input, "ShellHigh", defaults.ShellHigh},
        {input, "ParamHigh", defaults.ParamHigh},
        {input, "DelaiDown", defaults.DelaiDown},
        {input, "ShellDown", defaults.ShellDown},
        {input, "ParamDown", defaults.ParamDown},
        {windowSection, "Notify", ""}, // later than the others, which older files lack
        {input, "DeviceName", defaults.DeviceName},
        {input, "Resume", ""},
    });
    // The index is the key's place in the request list above, counted from 0. A new key goes at
    // the end, since one put in the middle would shift the reads after it.
    const auto number = [&t](std::size_t i, int fallback) {
        return IniParseInteger(t[i]).value_or(fallback);
    };
    TConfigValues v;
    v.Top = number(0, defaults.Top);
    v.Left = number(1, defaults.Left);
    v.Width = number(2, defaults.Width);
    v.Height = number(3, defaults.Height);
    v.WindowState = number(4, defaults.WindowState);
    // Flags are stored as numbers: anything but 0 reads as true.
    v.Notify = number(14, defaults.Notify ? 1 : 0) != 0;
    v.Device = number(5, defaults.Device);
    v.Threshold = number(6, defaults.Threshold);
    v.Record = number(7, defaults.Record ? 1 : 0) != 0;
    v.DelaiHigh = t[8];
    v.ShellHigh = t[9];
    v.ParamHigh = t[10];
    v.DelaiDown = t[11];
    v.ShellDown = t[12];
    v.ParamDown = t[13];
    v.DeviceName = t[15];
    v.Resume = number(16, defaults.Resume ? 1 : 0) != 0;
    return v;
}

TDelaySetting ReadDelaySetting(const std::string& value, const std::string& defaultText) {
    // Text that already is a time span is kept as written. A looser form is rewritten as time span
    // text, and the rest gives the default with false in the last field.
    if (const std::optional<double> ms = TryParseTimeSpan(value)) {
        return {value, *ms, true};
    }
    if (const std::optional<double> ms = ParseDelayArgument(value)) {
        if (const std::optional<std::string> text = TimeSpanText(*ms)) {
            return {*text, *ms, true};
        }
    }
    return {defaultText, ParseTimeSpan(defaultText), false};
}

std::string BadDelayMessage(const std::string& iniPath, const std::string& key,
                            const std::string& value, const std::string& defaultText) {
    // A value can be 1,023 characters of anything; the start says enough.
    std::size_t shown = std::min<std::size_t>(value.size(), 40);
    // Steps back while the first byte left out is a continuation byte. If a two-byte character
    // fills bytes 39 and 40, shown drops from 40 to 39 and the character is left out whole.
    while (shown < value.size() && shown > 0 &&
           (static_cast<unsigned char>(value[shown]) & 0xC0) == 0x80) {
        --shown; // not inside a UTF-8 character
    }
    return iniPath + ": " + key + "=" + value.substr(0, shown) +
           (shown < value.size() ? "..." : "") +
           " is not a delay (write it as 00h00m05s000ms, or as 5s, 1m30s, 250ms); using " +
           defaultText;
}

std::string ProtectIniText(const std::string& text) {
    // front and back below need at least one character.
    if (text.empty()) {
        return text;
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v'; };
    // The length test keeps a lone quote character from counting as a pair with itself.
    const bool quoted = text.size() >= 2 && text.front() == text.back() &&
                        (text.front() == '"' || text.front() == '\'');
    // Text that has its own quotes gets a second pair, so that a reader which strips one pair
    // returns it unchanged.
    if (blank(text.front()) || blank(text.back()) || quoted) {
        return '"' + text + '"';
    }
    return text;
}

TSaveResult SaveConfigValues(TIniFile& ini, const std::string& windowSection,
                             const TConfigValues& values) {
    // Refused before any folder is made or value written.
    if (IsReadOnlyFile(ini.FileName())) {
        return {TSaveOutcome::ReadOnly, ini.WriteErrorMessage(), "the file is read-only"};
    }
    const std::filesystem::path folder = std::filesystem::path(ini.FileName()).parent_path();
    std::error_code ignored; // a folder that cannot be made shows up as a failed first write
    // A bare file name has no parent folder to make.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ignored);
    }
    const std::string input = kInputSection;
    // One call for the whole set, so a single result speaks for all the values.
    const bool written = ini.WriteValues({
        {windowSection, "Top", std::to_string(values.Top)},
        {windowSection, "Left", std::to_string(values.Left)},
        {windowSection, "Width", std::to_string(values.Width)},
        {windowSection, "Height", std::to_string(values.Height)},
        {windowSection, "WindowState", std::to_string(values.WindowState)},
        {windowSection, "Notify", values.Notify ? "1" : "0"},
        {input, "Device", std::to_string(values.Device)},
        {input, "DeviceName", ProtectIniText(values.DeviceName)},
        {input, "Threshold", std::to_string(values.Threshold)},
        {input, "Record", values.Record ? "1" : "0"},
        {input, "DelaiHigh", ProtectIniText(values.DelaiHigh)},
        {input, "ShellHigh", ProtectIniText(values.ShellHigh)},
        {input, "ParamHigh", ProtectIniText(values.ParamHigh)},
        {input, "DelaiDown", ProtectIniText(values.DelaiDown)},
        {input, "ShellDown", ProtectIniText(values.ShellDown)},
        {input, "ParamDown", ProtectIniText(values.ParamDown)},
    });
    if (!written) {
        return {TSaveOutcome::Failed, ini.WriteErrorMessage(), ini.LastError()};
    }
    return {TSaveOutcome::Saved, {}, {}};
}

} // namespace orlavec
