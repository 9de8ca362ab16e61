#pragma once

#include "platform/ProgramVersion.h"

#include <QString>

#include <functional>

// Stands in for an executable's version resource: this program's own values, handed out for
// the running executable only.
namespace orlavec {

// Where the about box gets a file's version information from.
using TVersionInfoProvider = std::function<TVersionInfo(const QString& fileName)>;

// The version information of `fileName`: this program's own when it names the running
// executable (through any link), none (Present false) for any other file.
TVersionInfo ReadVersionInfo(const QString& fileName);

} // namespace orlavec
