/*
 * Writes, removes and checks the desktop file that starts the program at login.
 * CurrentStartupEntry works out the folder and name, and SetStartupEntry and IsStartupEntry reach
 * the same file through them. A path passes through two layers on its way out, Exec quoting and
 * then string escaping, and the check undoes them in the opposite order. Both sides must stay in
 * step, because the entry counts as present only when the decoded path equals the executable's
 * path exactly.
 */
#include "platform/StartupEntry.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <unistd.h>

namespace orlavec {

namespace fs = std::filesystem;

namespace {

// Characters that oblige an Exec argument to be quoted.
bool IsReserved(char c) {
    static constexpr char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";
    for (const char r : kReserved) {
        // The loop also visits the array's terminating zero, which is not a reserved character.
        if (r != '\0' && c == r) {
            return true;
        }
    }
    return false;
}

std::string Trim(const std::string& s) {
    const auto begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos) {
        return {};
    }
    const auto end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

} // namespace

TStartupEntry CurrentStartupEntry(const std::string& executablePath) {
    TStartupEntry entry;
    entry.ExecutablePath = executablePath;
    std::string name = fs::path(executablePath).filename().string();
    // Only the last extension goes: "app.bin" gives "app" and "a.b.c" gives "a.b". A dot in first
    // place is kept, so ".app" does not end up with an empty name.
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    entry.Name = name;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An unset, empty or relative value falls back to the folder under HOME.
    if (config != nullptr && config[0] == '/') {
        entry.AutostartDir = std::string(config) + "/autostart";
    } else {
        const char* home = std::getenv("HOME");
        entry.AutostartDir = std::string(home != nullptr ? home : "") + "/.config/autostart";
    }
    return entry;
}

// Decides on quoting in a first pass, since the opening quote comes before the character that may
// require it. A percent sign is doubled whether quoted or not: "/opt/50%" becomes "/opt/50%%"
// without quotes, and "/opt/a$b" becomes "/opt/a\$b" inside them.
std::string QuoteExecArgument(const std::string& argument) {
    std::string out;
    // An empty argument needs its pair of quotes, or it would vanish from the line.
    bool quote = argument.empty();
    for (const char c : argument) {
        quote = quote || IsReserved(c);
    }
    if (quote) {
        out += '"';
    }
    for (const char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            out += '\\';
        }
        out += c;
        if (c == '%') {
            out += '%'; // a literal percent sign, not a field code
        }
    }
    if (quote) {
        out += '"';
    }
    return out;
}

std::string EscapeDesktopString(const std::string& value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    // A reader trims blanks after the equals sign, so a leading space survives only as an escape.
    if (!out.empty() && out.front() == ' ') {
        out.replace(0, 1, "\\s");
    }
    return out;
}

std::string UnescapeDesktopString(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            // An unknown escape keeps its backslash, so no character is lost.
            out += '\\';
            out += value[i];
        }
    }
    return out;
}

// Walks the text once, tracking whether it is inside quotes. The value "/opt/my app" %%x, with its
// quotes, yields two words: /opt/my app and %x. On failure, words may hold those completed before
// the error.
bool SplitExecValue(const std::string& exec, std::vector<std::string>& words) {
    words.clear();
    std::string word;
    // Kept apart from word being empty, so that a pair of quotes with nothing between them still
    // counts as a word.
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size() &&
                (exec[i + 1] == '"' || exec[i + 1] == '`' || exec[i + 1] == '$' ||
                 exec[i + 1] == '\\')) {
                word += exec[++i];
            } else if (c == '"') {
                quoted = false;
            } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
                word += exec[++i];
            } else {
                word += c;
            }
        } else if (c == ' ') {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
        } else if (c == '"') {
            quoted = true;
            inWord = true;
        } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
            word += exec[++i];
            inWord = true;
        } else if (IsReserved(c)) {
            return false; // must have been quoted
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) {
        return false;
    }
    if (inWord) {
        words.push_back(word);
    }
    return true;
}

TStartupResult SetStartupEntry(const TStartupEntry& entry, bool add) {
    std::error_code ec;
    const std::string path = entry.FilePath();
    if (!add) {
        if (!fs::is_directory(entry.AutostartDir, ec)) {
            return TStartupResult::NotOpened;
        }
        // An entry that is already gone is no error, so removing twice gives Ok both times.
        fs::remove(path, ec);
        return TStartupResult::Ok;
    }
    fs::create_directories(entry.AutostartDir, ec);
    // The folder itself is tested instead of the error code, so one that already exists passes.
    if (!fs::is_directory(entry.AutostartDir, ec)) {
        return TStartupResult::NotOpened;
    }
    for (const char c : entry.ExecutablePath) {
        if (static_cast<unsigned char>(c) < 0x20) {
            return TStartupResult::WriteFailed; // no desktop can run such a path
        }
    }
    // Quoting comes before escaping, so a backslash added by the first is doubled by the second:
    // /opt/a$b is stored as "/opt/a\\$b", quotes included.
    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Name=" << EscapeDesktopString(entry.Name) << "\n"
         << "Comment=Audio signal detector\n"
         << "Exec=" << EscapeDesktopString(QuoteExecArgument(entry.ExecutablePath)) << "\n"
         << "Terminal=false\n"
         << "X-GNOME-Autostart-enabled=true\n";
    // Written beside its final name, then renamed over it: never half a file.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text.str();
        // Pushes buffered text out now, so that a full disk shows in the stream's state before the
        // rename. The enclosing block then closes the file.
        out.flush();
        if (!out) {
            fs::remove(temporary, ec);
            return TStartupResult::WriteFailed;
        }
    }
    // Both names are in one folder, so the rename replaces an older entry in a single step.
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return TStartupResult::WriteFailed;
    }
    return TStartupResult::Ok;
}

TStartupResult IsStartupEntry(const TStartupEntry& entry, bool& present) {
    present = false;
    std::error_code ec;
    const std::string path = entry.FilePath();
    // Follows links, so a link to nothing counts as absent and a link to a regular file is read.
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) {
        return TStartupResult::Ok;
    }
    if (!fs::is_regular_file(status)) {
        return TStartupResult::WrongType;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return TStartupResult::NotOpened;
    }
    std::string line;
    bool inEntryGroup = false;
    std::string exec;
    bool hidden = false;
    while (std::getline(in, line)) {
        // Also drops a carriage return, so files with Windows line ends are understood.
        line = Trim(line);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            // Keys count only in this group; an Exec under a desktop action's heading is skipped.
            inEntryGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntryGroup) {
            continue;
        }
        // The first equals sign divides the line, so a path may contain others.
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        if (key == "Exec") {
            exec = value;
        } else if (key == "Hidden" && value == "true") {
            hidden = true;
        } else if (key == "X-GNOME-Autostart-enabled" && value == "false") {
            hidden = true;
        }
    }
    std::vector<std::string> words;
    // Exactly one word is required, so an Exec with an added option or a field code such as %U
    // does not match. A missing Exec gives no words and so is not present either.
    present = !hidden && SplitExecValue(UnescapeDesktopString(exec), words) && words.size() == 1 &&
              words[0] == entry.ExecutablePath;
    return TStartupResult::Ok;
}

} // namespace orlavec
