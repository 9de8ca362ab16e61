#pragma once

#include <string>
#include <vector>

// The start-up entry: an XDG autostart file, <autostart folder>/<exe name>.desktop, whose
// Exec names this executable's full path.
namespace orlavec {

struct TStartupEntry {
    std::string AutostartDir;   // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart
    std::string ExecutablePath; // this executable's full path
    std::string Name;           // the executable's file name without folder and extension
    std::string FilePath() const { return AutostartDir + "/" + Name + ".desktop"; }
};

// The entry for this process, from the environment and /proc/self/exe.
TStartupEntry CurrentStartupEntry(const std::string& executablePath);

enum class TStartupResult { Ok, NotOpened, WriteFailed, WrongType };

// Quoting of one Exec argument and of a desktop-entry string value.
std::string QuoteExecArgument(const std::string& argument);
std::string EscapeDesktopString(const std::string& value);
std::string UnescapeDesktopString(const std::string& value);
// The words of an Exec value after string unescaping; false when its quoting is broken.
bool SplitExecValue(const std::string& exec, std::vector<std::string>& words);

// Adds or removes the entry. Adding creates the autostart folder when it is missing.
TStartupResult SetStartupEntry(const TStartupEntry& entry, bool add);

// Whether the entry exists, is enabled, and its Exec is exactly this executable's path.
// WrongType when something other than a regular file stands at the entry's path.
TStartupResult IsStartupEntry(const TStartupEntry& entry, bool& present);

} // namespace orlavec
