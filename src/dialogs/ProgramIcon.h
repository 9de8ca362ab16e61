#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

// Finding the picture that stands for a program text: its desktop entry's icon, else the
// icon of its file type.
namespace orlavec {

// The directories of the environment variable PATH, in order, neither trimmed nor checked;
// empty entries are left out.
QStringList GetPathDirectories();

// The first PATH directory holding a file named like the last component of `path`, joined
// with that name; `path` itself when none does.
QString SearchInPath(const QString& path);

// The icon of the program or document at `path` (searched in PATH when no such file
// exists); a null icon when nothing is found.
QIcon GetProgramIcon(const QString& path);

// The Icon of the desktop entry (in the XDG applications directories) whose Exec or
// TryExec starts the executable `path`; a null icon when no entry does.
QIcon DesktopEntryIcon(const QString& path);

} // namespace orlavec
