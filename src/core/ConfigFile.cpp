#include "core/ConfigFile.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace orlavec {

namespace {

std::size_t FileNameStart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string EnvText(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

} // namespace

std::string IniPathForExe(const std::string& exePath) {
    const std::size_t nameStart = FileNameStart(exePath);
    const std::size_t dot = exePath.rfind('.');
    if (dot == std::string::npos || dot < nameStart) {
        return exePath + ".ini";
    }
    return exePath.substr(0, dot) + ".ini";
}

std::string WindowSectionName(const std::string& exePath) {
    const std::string name = exePath.substr(FileNameStart(exePath));
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ConfigFilePath(const TConfigLocation& where) {
    const std::string beside = IniPathForExe(where.ExePath);
    if (where.IniBesideExeExists || where.ExeFolderWritable) {
        return beside;
    }
    std::string base;
    if (!where.XdgConfigHome.empty() && where.XdgConfigHome.front() == '/') {
        base = where.XdgConfigHome;
    } else if (!where.Home.empty() && where.Home.front() == '/') {
        base = where.Home + "/.config";
    } else {
        return beside;
    }
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    return base + "/orlavec/" + beside.substr(FileNameStart(beside));
}

std::string FindConfigFilePath(const std::string& exePath) {
    TConfigLocation where;
    where.ExePath = exePath;
    const std::string beside = IniPathForExe(exePath);
    std::error_code error;
    where.IniBesideExeExists = std::filesystem::exists(beside, error);
    const std::size_t nameStart = FileNameStart(exePath);
    const std::string folder = nameStart == 0 ? "." : exePath.substr(0, nameStart);
    where.ExeFolderWritable = ::access(folder.c_str(), W_OK) == 0;
    where.XdgConfigHome = EnvText("XDG_CONFIG_HOME");
    where.Home = EnvText("HOME");
    return ConfigFilePath(where);
}

TConfigValues LoadConfigValues(const TIniFile& ini, const std::string& windowSection,
                               const TConfigValues& defaults) {
    TConfigValues v;
    v.Top = ini.ReadInteger(windowSection, "Top", defaults.Top);
    v.Left = ini.ReadInteger(windowSection, "Left", defaults.Left);
    v.Width = ini.ReadInteger(windowSection, "Width", defaults.Width);
    v.Height = ini.ReadInteger(windowSection, "Height", defaults.Height);
    v.WindowState = ini.ReadInteger(windowSection, "WindowState", defaults.WindowState);
    v.Device = ini.ReadInteger(kInputSection, "Device", defaults.Device);
    v.Threshold = ini.ReadInteger(kInputSection, "Threshold", defaults.Threshold);
    v.Record = ini.ReadBool(kInputSection, "Record", defaults.Record);
    v.DelaiHigh = ini.ReadString(kInputSection, "DelaiHigh", defaults.DelaiHigh);
    v.ShellHigh = ini.ReadString(kInputSection, "ShellHigh", defaults.ShellHigh);
    v.ParamHigh = ini.ReadString(kInputSection, "ParamHigh", defaults.ParamHigh);
    v.DelaiDown = ini.ReadString(kInputSection, "DelaiDown", defaults.DelaiDown);
    v.ShellDown = ini.ReadString(kInputSection, "ShellDown", defaults.ShellDown);
    v.ParamDown = ini.ReadString(kInputSection, "ParamDown", defaults.ParamDown);
    return v;
}

std::string ProtectIniText(const std::string& text) {
    if (text.empty()) {
        return text;
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v'; };
    const bool quoted = text.size() >= 2 && text.front() == text.back() &&
                        (text.front() == '"' || text.front() == '\'');
    if (blank(text.front()) || blank(text.back()) || quoted) {
        return '"' + text + '"';
    }
    return text;
}

TSaveResult SaveConfigValues(TIniFile& ini, const std::string& windowSection,
                             const TConfigValues& values) {
    if (IsReadOnlyFile(ini.FileName())) {
        return {TSaveOutcome::ReadOnly, {}, {}};
    }
    const std::filesystem::path folder = std::filesystem::path(ini.FileName()).parent_path();
    std::error_code ignored; // a folder that cannot be made shows up as a failed first write
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ignored);
    }
    const std::string input = kInputSection;
    const bool written = ini.WriteInteger(windowSection, "Top", values.Top) &&
                         ini.WriteInteger(windowSection, "Left", values.Left) &&
                         ini.WriteInteger(windowSection, "Width", values.Width) &&
                         ini.WriteInteger(windowSection, "Height", values.Height) &&
                         ini.WriteInteger(windowSection, "WindowState", values.WindowState) &&
                         ini.WriteInteger(input, "Device", values.Device) &&
                         ini.WriteInteger(input, "Threshold", values.Threshold) &&
                         ini.WriteBool(input, "Record", values.Record) &&
                         ini.WriteString(input, "DelaiHigh", ProtectIniText(values.DelaiHigh)) &&
                         ini.WriteString(input, "ShellHigh", ProtectIniText(values.ShellHigh)) &&
                         ini.WriteString(input, "ParamHigh", ProtectIniText(values.ParamHigh)) &&
                         ini.WriteString(input, "DelaiDown", ProtectIniText(values.DelaiDown)) &&
                         ini.WriteString(input, "ShellDown", ProtectIniText(values.ShellDown)) &&
                         ini.WriteString(input, "ParamDown", ProtectIniText(values.ParamDown));
    if (!written) {
        return {TSaveOutcome::Failed, ini.WriteErrorMessage(), ini.LastError()};
    }
    return {TSaveOutcome::Saved, {}, {}};
}

} // namespace orlavec
