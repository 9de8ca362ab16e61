#include "platform/ProgramVersion.h"

#include "VersionInfoConfig.h"

namespace orlavec {

TVersionInfo ProgramVersionInfo() {
    TVersionInfo info;
    info.Present = true;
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

} // namespace orlavec
