#include "platform/Launcher.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QtDebug>

#include <glib.h>

#include <memory>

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

std::optional<QStringList> SplitParameters(const QString& parameters) {
    if (parameters.trimmed().isEmpty()) {
        return QStringList{};
    }
    int argc = 0;
    gchar** argv = nullptr;
    GError* error = nullptr;
    if (!g_shell_parse_argv(parameters.toUtf8().constData(), &argc, &argv, &error)) {
        const bool onlyComment = error->code == G_SHELL_ERROR_EMPTY_STRING;
        g_error_free(error);
        return onlyComment ? std::optional<QStringList>(QStringList{}) : std::nullopt;
    }
    const std::unique_ptr<gchar*, decltype(&g_strfreev)> owner(argv, &g_strfreev);
    QStringList words;
    for (int i = 0; i < argc; ++i) {
        words << QString::fromUtf8(argv[i]);
    }
    return words;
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
        const std::optional<QStringList> words = SplitParameters(parameters);
        if (!words) {
            qWarning().noquote() << "Not started:" << program
                                 << "- its parameters have an unmatched quote:" << parameters;
            return false;
        }
        process.setProgram(executable);
        process.setArguments(*words);
    } else {
        // A document, a folder or a URL: the desktop decides what opens it. Like the
        // shell's "open" of a document, the parameters do not reach the opener. A text that
        // starts with "-" would be an option of xdg-open's; it can only be a file name in the
        // current folder (a URL starts with its scheme), so it goes as its full path.
        process.setProgram(QStringLiteral("xdg-open"));
        process.setArguments({program.startsWith(QLatin1Char('-'))
                                  ? QFileInfo(program).absoluteFilePath()
                                  : program});
    }
    // startDetached double-forks: the child is reparented and never becomes our zombie.
    return process.startDetached();
}

bool LaunchEvent(const TLaunchRequest& request, const QString& deviceName) {
    return ShellOpen(QString::fromStdString(request.Program),
                     QString::fromStdString(request.Parameters),
                     {{QStringLiteral("ORLAVEC_EVENT"), QString::fromLatin1(request.Event)},
                      {QStringLiteral("ORLAVEC_LEVEL"), QString::number(request.Level)},
                      {QStringLiteral("ORLAVEC_THRESHOLD"), QString::number(request.Threshold)},
                      {QStringLiteral("ORLAVEC_DEVICE"), deviceName}});
}

} // namespace orlavec
