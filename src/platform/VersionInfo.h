#pragma once

#include "core/VersionInfoText.h"

#include <QString>

#include <functional>

// Stands in for an executable's version resource: Linux executables carry none, so this
// program's ten values are compiled in and handed out for the running executable only.
namespace orlavec {

// Where the about box gets a file's version information from.
using TVersionInfoProvider = std::function<TVersionInfo(const QString& fileName)>;

// This program's own values, as one translation (French, Windows Latin-1: 040C 04E4).
TVersionInfo ProgramVersionInfo();

// The version information of `fileName`: this program's own when it names the running
// executable (through any link), none (Present false) for any other file.
TVersionInfo ReadVersionInfo(const QString& fileName);

} // namespace orlavec
