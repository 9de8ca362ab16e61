/*
 * Turns version information already read from a file into the lines of the about box, and composes
 * its link address and file line. FillAboutVersion looks at the first translation only and finds
 * each value by name through ValueOf. The result's Show flag tells the caller whether to open the
 * box.
 */
#include "core/VersionInfoText.h"

#include "core/AsciiCase.h"

namespace orlavec {

namespace {

// The value of a key, up to its terminating NUL; empty when missing.
std::string ValueOf(const TVersionTranslation& t, const std::string& key) {
    for (const auto& [name, value] : t.Strings) {
        if (SameIgnoringAsciiCase(name, key)) {
            // Without a NUL, find returns npos and substr keeps the whole value.
            return value.substr(0, value.find('\0'));
        }
    }
    return {};
}

} // namespace

TAboutVersionFill FillAboutVersion(const TVersionInfo& info) {
    TAboutVersionFill fill;
    // Having no version information still shows the box, while information that is present but
    // incomplete hides it.
    if (!info.Present) {
        fill.Show = true;
        return fill;
    }
    if (!info.HasRoot || info.Translations.empty()) {
        return fill;
    }
    fill.Show = true;
    const TVersionTranslation& first = info.Translations.front();
    TAboutVersionTexts& t = fill.Texts;
    t.CompanyName = ValueOf(first, "CompanyName");
    t.ProductName = ValueOf(first, "ProductName");
    t.FileDescription = ValueOf(first, "FileDescription");
    if (const std::string v = ValueOf(first, "ProductVersion"); !v.empty()) {
        t.VersionLine = "Version " + v;
    }
    if (const std::string v = ValueOf(first, "FileVersion"); !v.empty()) {
        // Appends to what ProductVersion left: 3 and 7 give "Version 3 (Build 7)".
        t.VersionLine += " (Build " + v + ")";
    }
    t.LegalCopyright = ValueOf(first, "LegalCopyright");
    t.Comments = ValueOf(first, "Comments");
    t.InternalName = ValueOf(first, "InternalName");
    t.OriginalFilename = ValueOf(first, "OriginalFilename");
    t.LegalTrademarks = ValueOf(first, "LegalTrademarks");
    return fill;
}

std::string AboutLinkAddress(const std::string& host) {
    return "http://" + host + "/";
}

std::string AboutFileLine(const std::string& dateText, const std::string& sizeText) {
    return dateText + " (" + sizeText + ")";
}

} // namespace orlavec
