#include "platform/Launcher.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <glib.h>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlavec {

namespace {

TLaunchOutcome NotStarted(const QString& reason) {
    return {false, reason.toStdString()};
}

// "https://...", "mailto:...": a scheme of two characters or more, then a colon.
bool IsUrl(const QString& text) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(text).hasMatch();
}

struct TFileHead {
    bool Program = false; // a script ("#!") or an ELF binary
    QString Interpreter;  // a script's, as its first line names it
};

// The first bytes of a regular file. Opened without blocking, so that a FIFO or a device
// named by mistake cannot hold the caller.
TFileHead ReadFileHead(const QString& path) {
    TFileHead head;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return head;
    }
    struct stat info {};
    char bytes[256] = {};
    ssize_t got = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        got = ::read(fd, bytes, sizeof bytes);
    }
    ::close(fd);
    const QByteArray data(bytes, got > 0 ? static_cast<int>(got) : 0);
    if (data.startsWith("\x7f"
                        "ELF")) {
        head.Program = true;
    } else if (data.startsWith("#!")) {
        head.Program = true;
        const QByteArray line = data.mid(2).split('\n').constFirst().trimmed();
        head.Interpreter = QFile::decodeName(line.split(' ').constFirst().split('\t').constFirst());
    }
    return head;
}

} // namespace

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

TLaunchOutcome ShellOpen(const QString& program, const QString& parameters,
                         const TEnvironmentAdditions& environment) {
    if (program.isEmpty()) {
        return NotStarted(QStringLiteral("no program given"));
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
            return NotStarted(QStringLiteral("unmatched quote in the parameters"));
        }
        const TFileHead head = ReadFileHead(executable);
        if (!head.Interpreter.isEmpty() && !QFileInfo::exists(head.Interpreter)) {
            // The system would only say "no such file", about a file that is there.
            return NotStarted(
                QStringLiteral("its interpreter %1 is missing").arg(head.Interpreter));
        }
        process.setProgram(executable);
        process.setArguments(*words);
    } else if (IsUrl(program) || QFileInfo::exists(program)) {
        // A document, a folder or a URL: the desktop decides what opens it. Like the
        // shell's "open" of a document, the parameters do not reach the opener. A script or
        // a binary without the right to run is no document, though. A text that starts with
        // "-" would be an option of xdg-open's; it can only be a file name in the current
        // folder (a URL starts with its scheme), so it goes as its full path.
        if (ReadFileHead(program).Program) {
            return NotStarted(QStringLiteral("not executable"));
        }
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (opener.isEmpty()) {
            return NotStarted(QStringLiteral("no desktop opener (xdg-open) to open it"));
        }
        process.setProgram(opener);
        process.setArguments({program.startsWith(QLatin1Char('-'))
                                  ? QFileInfo(program).absoluteFilePath()
                                  : program});
    } else {
        QString reason = program.contains(QLatin1Char('/')) ? QStringLiteral("no such file")
                                                            : QStringLiteral("not found in PATH");
        const std::optional<QStringList> words = SplitParameters(program);
        if (words && words->size() > 1 && !ResolveExecutable(words->first()).isEmpty()) {
            reason += QStringLiteral(" (a command line: its parameters go in Parameters)");
        }
        return NotStarted(reason);
    }
    // startDetached double-forks: the child is reparented and never becomes our zombie. It
    // waits only until the program is executed, and reports when that failed.
    if (!process.startDetached()) {
        QString reason = process.errorString();
        reason.remove(QRegularExpression(QStringLiteral("^exec[a-z]*: ")));
        if (!reason.isEmpty()) {
            reason[0] = reason[0].toLower();
        }
        return NotStarted(reason);
    }
    return {};
}

TLaunchOutcome LaunchEvent(const TLaunchRequest& request, const QString& deviceName) {
    return ShellOpen(QString::fromStdString(request.Program),
                     QString::fromStdString(request.Parameters),
                     {{QStringLiteral("ORLAVEC_EVENT"), QString::fromLatin1(request.Event)},
                      {QStringLiteral("ORLAVEC_LEVEL"), QString::number(request.Level)},
                      {QStringLiteral("ORLAVEC_THRESHOLD"), QString::number(request.Threshold)},
                      {QStringLiteral("ORLAVEC_DEVICE"), deviceName}});
}

} // namespace orlavec
