/*
 * Supplies compiled-in version details, but only when the file asked about resolves to the running
 * executable.
 */
#include "platform/VersionInfo.h"

#include "VersionInfoConfig.h"

#include <QFileInfo>

namespace orlavec {

TVersionInfo ProgramVersionInfo() {
    TVersionInfo info;
    info.Present = true;
    // The values form one block under a single language and code page pair; the texts defined as
    // macros come from the build's configuration header.
    info.Translations.push_back(
        {0x040C,
         0x04E4,
         {{"CompanyName", "Orlavec"},
          {"FileDescription", ORLAVEC_FILE_DESCRIPTION},
          {"FileVersion", ORLAVEC_FILE_VERSION},
          // The about box turns this into its web link, "http://" host "/".
          {"InternalName", "orlavec.org"},
          {"LegalCopyright", "Copyright (C) 2026 the Orlavec developers"},
          {"OriginalFilename", "orlavec"},
          {"ProductName", "Orlavec"},
          {"ProductVersion", ORLAVEC_PRODUCT_VERSION},
          {"Comments", "Reacts to the presence or absence of an audio signal"},
          {"LegalTrademarks", ""}}});
    return info;
}

TVersionInfo ReadVersionInfo(const QString& fileName) {
    // Both paths are resolved through links, so a symbolic link to the program matches.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString file = QFileInfo(fileName).canonicalFilePath();
    // A file that does not exist resolves to an empty path, which must not match an equally empty
    // self.
    if (file.isEmpty() || file != self) {
        return {};
    }
    return ProgramVersionInfo();
}

} // namespace orlavec
