#include "Launcher.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace orlavec {

QString ResolveExecutable(const QString& program) {
    if (program.isEmpty()) {
        return {};
    }
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        if (info.isFile() && info.isExecutable()) {
            return info.absoluteFilePath();
        }
        return {};
    }
    return QStandardPaths::findExecutable(program);
}

bool ShellOpen(const QString& program, const QString& parameters,
               const TEnvironmentAdditions& environment) {
    if (program.isEmpty()) {
        return false;
    }
    QProcess process;
    if (!environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : environment) {
            env.insert(name, value);
        }
        process.setProcessEnvironment(env);
    }
    const QString executable = ResolveExecutable(program);
    if (!executable.isEmpty()) {
        process.setProgram(executable);
        process.setArguments(QProcess::splitCommand(parameters));
    } else {
        // A document, a folder or a URL: the desktop decides what opens it. Like the
        // shell's "open" of a document, the parameters do not reach the opener.
        process.setProgram(QStringLiteral("xdg-open"));
        process.setArguments({program});
    }
    // startDetached double-forks: the child is reparented and never becomes our zombie.
    return process.startDetached();
}

} // namespace orlavec
