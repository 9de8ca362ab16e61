#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/SignalDetector.h"

// Stands in for the shell's "open": runs a program, or opens a document, folder or URL.
namespace orlavec {

using TEnvironmentAdditions = QList<QPair<QString, QString>>;

// The full path of the executable that a program text names (a path, or a bare name found
// in PATH), or an empty string when it names none.
QString ResolveExecutable(const QString& program);

// Parameters split into words by POSIX shell quoting (blanks, '...', "...", backslash), with
// no expansion of any kind; nullopt when a quote is left open.
std::optional<QStringList> SplitParameters(const QString& parameters);

// Starts `program` detached, with `parameters` split by SplitParameters and no shell in
// between; a URL, or an existing document or folder, goes to the desktop's opener.
// Never waits for the child and leaves no zombie. What cannot be started says why, in a few
// words: a path to nothing, a name not found in PATH, a program without the right to run,
// an unmatched quote in the parameters, no opener, or the system's own reason.
TLaunchOutcome ShellOpen(const QString& program, const QString& parameters,
                         const TEnvironmentAdditions& environment = {});

// Launches a fired event's program, with the event in the environment: ORLAVEC_EVENT,
// ORLAVEC_LEVEL, ORLAVEC_THRESHOLD and ORLAVEC_DEVICE.
TLaunchOutcome LaunchEvent(const TLaunchRequest& request, const QString& deviceName);

} // namespace orlavec
