/*
 * Finds a picture for a program path, going from the most specific source to the most general.
 * GetProgramIcon settles on an existing file, with PATH as the fallback, and DesktopEntryIcon then
 * looks for a desktop entry that starts this same file. If none gives a drawable icon, the icon of
 * the file type is used. Nothing is kept between calls, so the desktop entries are read again each
 * time.
 */
#include "dialogs/ProgramIcon.h"

#include "platform/Launcher.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

namespace orlavec {

namespace {

bool FileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// The program that an Exec line starts: its first word, with desktop-entry quoting undone.
QString ExecProgram(const QString& exec) {
    const QString trimmed = exec.trimmed();
    // The quoted form can hold blanks: "/opt/my app/run" %U gives /opt/my app/run. A backslash
    // adds the next character as it stands, so an escaped quote does not end the word. Without a
    // closing quote the rest of the line is taken.
    if (trimmed.startsWith(QLatin1Char('"'))) {
        QString word;
        for (qsizetype i = 1; i < trimmed.size(); ++i) {
            const QChar c = trimmed[i];
            if (c == QLatin1Char('\\') && i + 1 < trimmed.size()) {
                word += trimmed[++i];
            } else if (c == QLatin1Char('"')) {
                break;
            } else {
                word += c;
            }
        }
        return word;
    }
    const qsizetype space = trimmed.indexOf(QLatin1Char(' '));
    return space < 0 ? trimmed : trimmed.left(space);
}

struct TDesktopEntry {
    QString Exec;
    QString TryExec;
    QString Icon;
};

// An unreadable file gives an empty entry, which DesktopEntryIcon skips because it has no icon.
// Only the main group counts, since other groups can carry an Exec and Icon of their own.
TDesktopEntry ReadDesktopEntry(const QString& file) {
    TDesktopEntry entry;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return entry;
    }
    QTextStream stream(&in);
    bool inMainGroup = false;
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup) {
            continue;
        }
        // Only the first '=' splits the line, so Exec=env A=1 prog keeps "env A=1 prog" as its
        // value.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            continue;
        }
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Exec")) {
            entry.Exec = value;
        } else if (key == QLatin1String("TryExec")) {
            entry.TryExec = value;
        } else if (key == QLatin1String("Icon")) {
            entry.Icon = value;
        }
    }
    return entry;
}

} // namespace

QStringList GetPathDirectories() {
    const QString path = qEnvironmentVariable("PATH");
    QStringList pieces;
    for (const QString& piece : path.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        pieces << piece;
    }
    return pieces;
}

QString SearchInPath(const QString& path) {
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    for (const QString& directory : GetPathDirectories()) {
        const QString candidate = directory.endsWith(QLatin1Char('/'))
                                      ? directory + name
                                      : directory + QLatin1Char('/') + name;
        if (FileExists(candidate)) {
            return candidate;
        }
    }
    return path;
}

QIcon DesktopEntryIcon(const QString& path) {
    const QFileInfo target(path);
    // Programs are compared by canonical path, so a symbolic link and its target count as the same
    // file. The result is empty when the file does not exist.
    const QString canonical = target.canonicalFilePath();
    if (canonical.isEmpty()) {
        return {};
    }
    const QStringList roots =
        QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& root : roots) {
        QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const TDesktopEntry entry = ReadDesktopEntry(it.next());
            if (entry.Icon.isEmpty()) {
                continue;
            }
            for (const QString& program : {ExecProgram(entry.TryExec), ExecProgram(entry.Exec)}) {
                // Comparing names first keeps the PATH lookups to the few likely entries.
                if (program.isEmpty() || QFileInfo(program).fileName() != target.fileName()) {
                    continue;
                }
                const QString resolved = ResolveExecutable(program);
                if (resolved.isEmpty() || QFileInfo(resolved).canonicalFilePath() != canonical) {
                    continue;
                }
                QIcon icon = QDir::isAbsolutePath(entry.Icon) ? QIcon(entry.Icon)
                                                              : QIcon::fromTheme(entry.Icon);
                // A name the icon theme lacks or a missing picture file leaves nothing to draw;
                // the search then goes on with the next candidate.
                if (!icon.pixmap(32, 32).isNull()) {
                    return icon;
                }
            }
        }
    }
    return {};
}

QIcon GetProgramIcon(const QString& path) {
    QString p = path;
    if (!FileExists(p)) {
        p = SearchInPath(p);
    }
    // SearchInPath hands back its argument when it finds nothing, so the result has to be checked
    // again.
    if (!FileExists(p)) {
        return {};
    }
    QIcon icon = DesktopEntryIcon(p);
    if (icon.isNull()) {
        icon = QFileIconProvider().icon(QFileInfo(p));
    }
    return icon;
}

} // namespace orlavec
