#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What the about box shows of a file's version information, and how it is put together.
namespace orlavec {

// The string keys shown, in the order they are read.
inline constexpr std::array<const char*, 10> kVersionKeys = {
    "CompanyName",    "ProductName", "FileDescription", "ProductVersion",   "FileVersion",
    "LegalCopyright", "Comments",    "InternalName",    "OriginalFilename", "LegalTrademarks"};

// One language of a version block with its string values, in the block's order.
struct TVersionTranslation {
    std::uint16_t Language = 0;
    std::uint16_t CodePage = 0;
    std::vector<std::pair<std::string, std::string>> Strings;
};

// A file's version information as a provider reports it.
struct TVersionInfo {
    bool Present = false; // the file has version information at all
    bool HasRoot = true;  // its fixed root part could be read
    std::vector<TVersionTranslation> Translations;
};

// The texts of the about box's version lines.
struct TAboutVersionTexts {
    std::string CompanyName;
    std::string ProductName;
    std::string FileDescription;
    std::string VersionLine; // "Version <ProductVersion> (Build <FileVersion>)"
    std::string LegalCopyright;
    std::string Comments;
    std::string InternalName;
    std::string OriginalFilename;
    std::string LegalTrademarks;
};

struct TAboutVersionFill {
    bool Show = false; // false: information without root or translations, the box stays hidden
    TAboutVersionTexts Texts;
};

// Fills the version lines from the first translation: each key's value up to its first NUL; a
// missing or empty value leaves its line empty. "Version " comes before a ProductVersion,
// " (Build " and ")" around a FileVersion. Without any version information the box shows with
// empty lines.
TAboutVersionFill FillAboutVersion(const TVersionInfo& info);

// The address the link opens for a host name: "http://" host "/".
std::string AboutLinkAddress(const std::string& host);

// The about box's file line: the date text and the size text in parentheses.
std::string AboutFileLine(const std::string& dateText, const std::string& sizeText);

} // namespace orlavec
