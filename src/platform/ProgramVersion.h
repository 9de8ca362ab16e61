#pragma once

#include "core/VersionInfoText.h"

// Linux executables carry no version resource: this program's ten values are compiled in.
namespace orlavec {

// This program's own values, as one translation (French, Windows Latin-1: 040C 04E4).
TVersionInfo ProgramVersionInfo();

} // namespace orlavec
