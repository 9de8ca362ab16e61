#pragma once

#include <optional>
#include <string>
#include <vector>

// An INI file read and written by the Windows private-profile rules, so that a file written by
// the original Windows program reads the same here and the other way round.
//
// Reading: section and key names match without regard to ASCII letter case; blanks (space,
// tab, vertical tab) around names and values in the file are ignored; a value enclosed in one
// matching pair of single or double quotes is read without them; a value is cut after 1,023
// characters (UTF-8 code points). A line starting with ";" is a comment. The first of several
// sections or keys with the same name wins.
//
// Writing replaces a key's value where it stands, adds a missing key after the last line of its
// section and a missing section at the end of the file; every other byte of the file stays as
// it was. Each write replaces the whole file atomically (temporary file beside it, fsync,
// rename), so a crash never leaves a half-written file; several values written together go in
// one replacement, so the file holds all of them or none. Temporaries that a killed writer
// left behind are removed by the next write.
namespace orlavec {

constexpr std::size_t kIniValueMaxChars = 1023;

// The text-level rules, without any file: what the profile reader finds in `content`, and the
// content after one write. Both accept any bytes.
std::optional<std::string> IniFindValue(const std::string& content, const std::string& section,
                                        const std::string& ident);

struct TIniKey {
    std::string Section;
    std::string Ident;
};
// What IniFindValue finds for each key, from one pass over the content.
std::vector<std::optional<std::string>> IniFindValues(const std::string& content,
                                                      const std::vector<TIniKey>& keys);
std::string IniReplaceValue(const std::string& content, const std::string& section,
                            const std::string& ident, const std::string& value);

// One value to write.
struct TIniValue {
    std::string Section;
    std::string Ident;
    std::string Value;
};

// Whether a name pair and value can be written so that they read back: no line breaks or NUL
// anywhere, a key that is not empty and does not start a comment or a section, without "=".
bool IniCanWrite(const std::string& section, const std::string& ident, const std::string& value);

// StrToIntDef as TIniFile.ReadInteger applies it: optional leading spaces, an optional sign,
// then decimal digits or "$" and hexadecimal digits; "0x"/"0X" before hexadecimal digits is
// read as "$". Hexadecimal spells the 32 bits of the number ($FFFFFFFF is -1). Anything else,
// or a number beyond 32 bits, gives nothing.
std::optional<int> IniParseInteger(const std::string& text);

// A file that exists and that this process may not or should not change: no write permission
// for us, or no write bit at all (a superuser ignores permissions, but a file marked read-only
// by its owner is still left alone).
bool IsReadOnlyFile(const std::string& path);

struct TIniRead {
    std::string Section;
    std::string Ident;
    std::string Default;
};

class TIniFile final {
public:
    // `originFileName`, when given, stands in for the file while it does not exist: reads find
    // its values, and the first write starts from its content.
    explicit TIniFile(std::string fileName, std::string originFileName = {})
        : FFileName(std::move(fileName)), FOriginFileName(std::move(originFileName)) {}

    const std::string& FileName() const { return FFileName; }
    const std::string& OriginFileName() const { return FOriginFileName; }

    // Each read looks at the file as it is now; a missing or unreadable file reads as empty.
    std::string ReadString(const std::string& section, const std::string& ident,
                           const std::string& defaultValue) const;
    int ReadInteger(const std::string& section, const std::string& ident, int defaultValue) const;
    bool ReadBool(const std::string& section, const std::string& ident, bool defaultValue) const;
    // Several values from one reading of the file, each as ReadString gives it: a settings
    // file is read and parsed once, not once for each of its keys.
    std::vector<std::string> ReadStrings(const std::vector<TIniRead>& reads) const;

    // False when the value could not be written; the file is then unchanged and LastError()
    // says why. A read-only file is never written.
    [[nodiscard]] bool WriteString(const std::string& section, const std::string& ident,
                                   const std::string& value);
    [[nodiscard]] bool WriteInteger(const std::string& section, const std::string& ident,
                                    int value);
    [[nodiscard]] bool WriteBool(const std::string& section, const std::string& ident, bool value);
    // All of them, in order, in one replacement of the file: when one cannot be written, none
    // is.
    [[nodiscard]] bool WriteValues(const std::vector<TIniValue>& values);

    // The system's reason for the last failed write, for logs.
    const std::string& LastError() const { return FLastError; }

    // The message shown to the user for a failed write.
    std::string WriteErrorMessage() const;

private:
    std::string FFileName;
    std::string FOriginFileName;
    std::string FLastError;
};

// "Ne peut écrire dans <path>".
std::string IniWriteErrorMessage(const std::string& path);

} // namespace orlavec
