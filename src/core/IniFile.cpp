#include "core/IniFile.h"

#include "core/AsciiCase.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlavec {

namespace {

// Blanks the profile reader skips around names and values in the file.
bool IsFileBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\r';
}

std::string_view TrimFileBlanks(std::string_view s) {
    while (!s.empty() && IsFileBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsFileBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Names passed by the caller lose only their spaces, as with the profile functions.
std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    return s;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

enum class TLineKind { Blank, Comment, Section, Entry };

struct TLine {
    std::size_t Begin = 0;   // first byte of the line
    std::size_t TextEnd = 0; // first byte of its line end
    std::size_t End = 0;     // first byte of the next line
    TLineKind Kind = TLineKind::Blank;
    std::string_view Name;      // section or key name, trimmed
    bool HasEquals = false;     // an entry with "="
    std::size_t NameEnd = 0;    // just after the key name
    std::size_t ValueBegin = 0; // first byte of the value, after the blanks behind "="
    std::string_view Value;     // trimmed value
};

TLine ClassifyLine(std::string_view content, std::size_t begin, std::size_t textEnd,
                   std::size_t end) {
    TLine line;
    line.Begin = begin;
    line.TextEnd = textEnd;
    line.End = end;
    std::size_t textBegin = begin;
    // A byte-order mark is not part of the first line's text (the file keeps it).
    if (begin == 0 && content.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        textBegin = kUtf8Bom.size();
    }
    std::size_t first = textBegin;
    while (first < textEnd && IsFileBlank(content[first])) {
        ++first;
    }
    if (first == textEnd) {
        return line;
    }
    const std::string_view text = content.substr(first, textEnd - first);
    if (text.front() == ';') {
        line.Kind = TLineKind::Comment;
        return line;
    }
    if (text.front() == '[') {
        // The name runs to the last "]" so that names holding "]" read back; without any "]"
        // it runs to the end of the line.
        std::string_view name = text.substr(1);
        const std::size_t close = name.rfind(']');
        if (close != std::string_view::npos) {
            name = name.substr(0, close);
        }
        line.Kind = TLineKind::Section;
        line.Name = TrimFileBlanks(name);
        return line;
    }
    line.Kind = TLineKind::Entry;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        line.Name = TrimFileBlanks(text);
        line.NameEnd = first + line.Name.size();
        return line;
    }
    line.HasEquals = true;
    line.Name = TrimFileBlanks(text.substr(0, equals));
    line.NameEnd = first + line.Name.size();
    std::size_t valueBegin = first + equals + 1;
    while (valueBegin < textEnd && IsFileBlank(content[valueBegin])) {
        ++valueBegin;
    }
    line.ValueBegin = valueBegin;
    line.Value = TrimFileBlanks(content.substr(valueBegin, textEnd - valueBegin));
    return line;
}

// Calls `visit` with each line in turn; stops early when it returns false.
template <class Visit> void ForEachLine(std::string_view content, Visit visit) {
    std::size_t begin = 0;
    while (begin < content.size()) {
        const std::size_t newline = content.find('\n', begin);
        std::size_t end = newline == std::string_view::npos ? content.size() : newline + 1;
        std::size_t textEnd = newline == std::string_view::npos ? content.size() : newline;
        if (textEnd > begin && content[textEnd - 1] == '\r' && newline != std::string_view::npos) {
            --textEnd;
        }
        if (!visit(ClassifyLine(content, begin, textEnd, end))) {
            return;
        }
        begin = end;
    }
}

std::vector<TLine> SplitLines(std::string_view content) {
    std::vector<TLine> lines;
    ForEachLine(content, [&lines](const TLine& line) {
        lines.push_back(line);
        return true;
    });
    return lines;
}

// The file's own line end, for the lines a write adds; a file without any gets CRLF, the line
// end of Windows INI files.
std::string LineEndOf(std::string_view content) {
    const std::size_t newline = content.find('\n');
    if (newline != std::string_view::npos && (newline == 0 || content[newline - 1] != '\r')) {
        return "\n";
    }
    return "\r\n";
}

// Index of the first section line with this name, or lines.size().
std::size_t FindSection(const std::vector<TLine>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].Kind == TLineKind::Section && SameIgnoringAsciiCase(lines[i].Name, section)) {
            return i;
        }
    }
    return lines.size();
}

// One past the last line of the section that starts at `header`.
std::size_t SectionEnd(const std::vector<TLine>& lines, std::size_t header) {
    std::size_t i = header + 1;
    while (i < lines.size() && lines[i].Kind != TLineKind::Section) {
        ++i;
    }
    return i;
}

std::size_t FindKey(const std::vector<TLine>& lines, std::size_t from, std::size_t to,
                    std::string_view ident) {
    for (std::size_t i = from; i < to; ++i) {
        if (lines[i].Kind == TLineKind::Entry && SameIgnoringAsciiCase(lines[i].Name, ident)) {
            return i;
        }
    }
    return to;
}

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

bool IsUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The first `maxChars` characters; a character is a byte and the continuation bytes after it,
// so that a cut never splits a UTF-8 sequence.
std::string CutChars(std::string_view text, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsUtf8Continuation(text[i]) || i == 0) {
            if (chars == maxChars) {
                return std::string(text.substr(0, i));
            }
            ++chars;
        }
    }
    return std::string(text);
}

std::string ErrnoText(int error) {
    return std::system_category().message(error);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that a write must replace: a symbolic link stays a link to the written file.
std::string WriteTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string resolved = real;
            std::free(real); // NOLINT(cppcoreguidelines-no-malloc): realpath's contract
            return resolved;
        }
    }
    return path;
}

// Temporaries are named after the file and the writing process: ".<name>.tmp-<pid>-<n>".
std::string TemporaryPrefix(const std::string& target) {
    // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) of a copy that cannot happen
    // in "." + name.
    std::string prefix(1, '.');
    prefix += BaseNameOf(target);
    prefix += ".tmp-";
    return prefix;
}

// Removes the temporaries of `target` that writers killed before their rename left behind:
// those of processes that no longer exist. A live writer's temporary is its own business.
void RemoveStaleTemporaries(const std::string& target) {
    const std::string dir = DirectoryOf(target);
    const std::string prefix = TemporaryPrefix(target);
    DIR* folder = ::opendir(dir.c_str());
    if (folder == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name.substr(0, prefix.size()) != prefix) {
            continue;
        }
        const std::string_view rest = name.substr(prefix.size());
        const std::size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string_view::npos ||
            rest.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos) {
            continue;
        }
        const long pid = std::strtol(std::string(rest.substr(0, dash)).c_str(), nullptr, 10);
        if (pid <= 0 || pid == ::getpid() || pid > INT_MAX) {
            continue;
        }
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
        }
    }
    ::closedir(folder);
}

// An open temporary file in the folder of `target`. It has no name while it is written, where
// the system allows that, so that a writer killed then leaves nothing behind.
struct TTemporary {
    int Fd = -1;
    bool Unnamed = false;
};

std::optional<TTemporary> OpenTemporary(const std::string& dir, bool replacing,
                                        std::string& error) {
    TTemporary temp;
    // The name is given through /proc; a new file takes its mode from open(), less the umask,
    // which an unnamed one would not.
    if (!replacing || ::access("/proc/self/fd", X_OK) != 0) {
        return temp;
    }
    temp.Fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (temp.Fd >= 0) {
        temp.Unnamed = true;
        return temp;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        error = ErrnoText(errno);
        return std::nullopt;
    }
    return temp; // the caller makes a named one
}

// Gives the temporary its name: for an unnamed one through the process's view of its open
// files, otherwise by creating it under that name. False when neither can be done.
bool NameTemporary(TTemporary& temp, const std::string& name, std::string& error) {
    if (temp.Unnamed) {
        const std::string self = "/proc/self/fd/" + std::to_string(temp.Fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return true;
        }
        error = ErrnoText(errno);
        return false;
    }
    temp.Fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (temp.Fd < 0) {
        error = ErrnoText(errno);
        return false;
    }
    return true;
}

// Replaces `target` by a file holding `content`, or leaves it untouched and returns the reason.
std::optional<std::string> ReplaceFileAtomically(const std::string& target,
                                                 const std::string& content,
                                                 const struct stat* existing) {
    static std::atomic<unsigned> counter{0};
    RemoveStaleTemporaries(target);
    const std::string dir = DirectoryOf(target);
    const std::string name = dir + "/" + TemporaryPrefix(target) + std::to_string(::getpid()) +
                             "-" + std::to_string(counter.fetch_add(1));
    std::string error;
    std::optional<TTemporary> temp = OpenTemporary(dir, existing != nullptr, error);
    if (!temp) {
        return error;
    }
    bool named = false;
    if (!temp->Unnamed) {
        if (!NameTemporary(*temp, name, error)) {
            return error;
        }
        named = true;
    }
    auto fail = [&](const std::string& reason) {
        ::close(temp->Fd);
        if (named) {
            ::unlink(name.c_str());
        }
        return std::optional<std::string>(reason);
    };
    if (existing != nullptr) {
        if (::fchmod(temp->Fd, existing->st_mode & 07777) != 0) {
            return fail(ErrnoText(errno));
        }
        if (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid()) {
            if (::fchown(temp->Fd, existing->st_uid, existing->st_gid) != 0) {
                // Only a superuser may give the file back to its owner; others keep theirs.
            }
        }
    }
    if (!WriteAll(temp->Fd, content) || ::fsync(temp->Fd) != 0) {
        return fail(ErrnoText(errno));
    }
    if (!named) {
        if (!NameTemporary(*temp, name, error)) {
            return fail(error);
        }
        named = true;
    }
    if (::close(temp->Fd) != 0) {
        const int closeError = errno;
        ::unlink(name.c_str());
        return ErrnoText(closeError);
    }
    if (::rename(name.c_str(), target.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(name.c_str());
        return ErrnoText(renameError);
    }
    // The rename itself must reach the disk too; a folder that cannot be synced is no failure
    // of the write.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> IniFindValue(const std::string& content, const std::string& section,
                                        const std::string& ident) {
    return std::move(IniFindValues(content, {{section, ident}}).front());
}

std::vector<std::optional<std::string>> IniFindValues(const std::string& content,
                                                      const std::vector<TIniKey>& keys) {
    // Each key is looked for in the first section of its name only, and the first line of
    // its name there decides, with or without "=". One pass, keeping no line: a file of any
    // size costs its own bytes and nothing per line.
    enum class TState { BeforeSection, InSection, Decided };
    std::vector<std::optional<std::string>> values(keys.size());
    std::vector<TState> states(keys.size(), TState::BeforeSection);
    std::size_t open = keys.size();
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (TrimSpaces(keys[k].Ident).empty()) {
            states[k] = TState::Decided;
            --open;
        }
    }
    ForEachLine(content, [&](const TLine& line) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (line.Kind == TLineKind::Section) {
                if (states[k] == TState::InSection) { // the section ended without the key
                    states[k] = TState::Decided;
                    --open;
                } else if (states[k] == TState::BeforeSection &&
                           SameIgnoringAsciiCase(line.Name, TrimSpaces(keys[k].Section))) {
                    states[k] = TState::InSection;
                }
            } else if (line.Kind == TLineKind::Entry && states[k] == TState::InSection &&
                       SameIgnoringAsciiCase(line.Name, TrimSpaces(keys[k].Ident))) {
                if (line.HasEquals) {
                    values[k] = CutChars(Unquote(line.Value), kIniValueMaxChars);
                }
                states[k] = TState::Decided;
                --open;
            }
        }
        return open > 0;
    });
    return values;
}

bool IniCanWrite(const std::string& section, const std::string& ident, const std::string& value) {
    constexpr std::string_view kLineBreaks("\r\n\0", 3);
    const std::string_view key = TrimSpaces(ident);
    const std::string_view name = TrimSpaces(section);
    if (!name.empty() && (IsFileBlank(name.front()) || IsFileBlank(name.back()))) {
        return false;
    }
    return section.find_first_of(kLineBreaks) == std::string::npos &&
           ident.find_first_of(kLineBreaks) == std::string::npos &&
           value.find_first_of(kLineBreaks) == std::string::npos && !key.empty() &&
           key.find('=') == std::string_view::npos && !IsFileBlank(key.front()) &&
           !IsFileBlank(key.back()) && key.front() != ';' && key.front() != '[';
}

std::string IniReplaceValue(const std::string& content, const std::string& section,
                            const std::string& ident, const std::string& value) {
    const std::string_view sectionName = TrimSpaces(section);
    const std::string_view key = TrimSpaces(ident);
    const std::vector<TLine> lines = SplitLines(content);
    const std::string eol = LineEndOf(content);
    const std::string entry = std::string(key) + "=" + value;

    const std::size_t header = FindSection(lines, sectionName);
    if (header == lines.size()) {
        std::string result = content;
        if (!lines.empty()) {
            if (lines.back().TextEnd == lines.back().End) {
                result += eol;
            }
            if (lines.back().Kind != TLineKind::Blank) {
                result += eol;
            }
        }
        result += "[" + std::string(sectionName) + "]" + eol + entry + eol;
        return result;
    }

    const std::size_t end = SectionEnd(lines, header);
    const std::size_t found = FindKey(lines, header + 1, end, key);
    if (found != end) {
        const TLine& line = lines[found];
        std::string result = content.substr(0, line.Begin);
        if (line.HasEquals) {
            result.append(content, line.Begin, line.ValueBegin - line.Begin);
            result += value;
        } else {
            result.append(content, line.Begin, line.NameEnd - line.Begin);
            result += "=" + value;
        }
        result.append(content, line.TextEnd, std::string::npos);
        return result;
    }

    std::size_t last = header;
    for (std::size_t i = header + 1; i < end; ++i) {
        if (lines[i].Kind != TLineKind::Blank) {
            last = i;
        }
    }
    const TLine& after = lines[last];
    std::string result = content.substr(0, after.End);
    if (after.TextEnd == after.End) {
        result += eol;
    }
    result += entry + eol;
    result.append(content, after.End, std::string::npos);
    return result;
}

std::optional<int> IniParseInteger(const std::string& textIn) {
    std::string_view text = textIn;
    std::string hexForm;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // Not "$" + std::string(...): GCC 12 at -O3 warns of overlapping copies there.
        hexForm = "$";
        hexForm += text.substr(2);
        text = hexForm;
    }
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i < text.size() && text[i] == '$') {
        ++i;
        if (i == text.size()) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            int digit = 0;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                return std::nullopt;
            }
            value = value * 16 + static_cast<std::uint64_t>(digit);
            if (value > 0xFFFFFFFFu) {
                return std::nullopt;
            }
        }
        const auto bits = static_cast<std::uint32_t>(value);
        return static_cast<int>(negative ? 0u - bits : bits);
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > limit) {
            return std::nullopt;
        }
    }
    if (negative) {
        return static_cast<int>(0u - static_cast<std::uint32_t>(value));
    }
    return static_cast<int>(value);
}

bool IsReadOnlyFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    return ::access(path.c_str(), W_OK) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) const {
    return std::move(ReadStrings({{section, ident, defaultValue}}).front());
}

std::vector<std::string> TIniFile::ReadStrings(const std::vector<TIniRead>& reads) const {
    std::vector<std::optional<std::string>> values(reads.size());
    struct stat st {};
    const bool missing = ::stat(FFileName.c_str(), &st) != 0 && errno == ENOENT;
    const std::string& source = missing && !FOriginFileName.empty() ? FOriginFileName : FFileName;
    if (const std::optional<std::string> content = ReadWholeFile(source)) {
        std::vector<TIniKey> keys;
        keys.reserve(reads.size());
        for (const TIniRead& read : reads) {
            keys.push_back({read.Section, read.Ident});
        }
        values = IniFindValues(*content, keys);
    }
    std::vector<std::string> texts;
    texts.reserve(reads.size());
    for (std::size_t i = 0; i < reads.size(); ++i) {
        if (values[i]) {
            texts.push_back(std::move(*values[i]));
            continue;
        }
        // The default goes through the same buffer, losing its trailing spaces.
        std::string_view fallback = reads[i].Default;
        while (!fallback.empty() && fallback.back() == ' ') {
            fallback.remove_suffix(1);
        }
        texts.push_back(CutChars(fallback, kIniValueMaxChars));
    }
    return texts;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& ident,
                          int defaultValue) const {
    return IniParseInteger(ReadString(section, ident, "")).value_or(defaultValue);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& ident,
                        bool defaultValue) const {
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::WriteString(const std::string& section, const std::string& ident,
                           const std::string& value) {
    return WriteValues({{section, ident, value}});
}

bool TIniFile::WriteValues(const std::vector<TIniValue>& values) {
    for (const TIniValue& v : values) {
        if (!IniCanWrite(v.Section, v.Ident, v.Value)) {
            FLastError = "the name or value cannot be stored in an INI line";
            return false;
        }
    }
    const std::string target = WriteTarget(FFileName);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    std::string content;
    if (exists) {
        if (!S_ISREG(st.st_mode)) {
            FLastError = "not a regular file";
            return false;
        }
        if (IsReadOnlyFile(target)) {
            FLastError = "the file is read-only";
            return false;
        }
        std::optional<std::string> current = ReadWholeFile(target);
        if (!current) {
            // Rewriting a file that cannot be read would lose its content.
            FLastError = ErrnoText(errno);
            return false;
        }
        content = std::move(*current);
    } else if (!FOriginFileName.empty()) {
        // An origin that cannot be read gives what it would read as: nothing.
        content = ReadWholeFile(FOriginFileName).value_or(std::string());
    }
    std::string updated = content;
    for (const TIniValue& v : values) {
        updated = IniReplaceValue(updated, v.Section, v.Ident, v.Value);
    }
    if (exists && updated == content) {
        return true;
    }
    if (std::optional<std::string> error =
            ReplaceFileAtomically(target, updated, exists ? &st : nullptr)) {
        FLastError = std::move(*error);
        return false;
    }
    return true;
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
    return WriteString(section, ident, std::to_string(value));
}

bool TIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
    return WriteString(section, ident, value ? "1" : "0");
}

std::string TIniFile::WriteErrorMessage() const {
    return IniWriteErrorMessage(FFileName);
}

std::string IniWriteErrorMessage(const std::string& path) {
    return "Ne peut écrire dans " + path;
}

} // namespace orlavec
