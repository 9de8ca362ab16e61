// A sound server of a test's own, to break and repair: the PulseAudio or PipeWire fixture's
// script (ORLAVEC_SERVER_SCRIPT) run on a folder of its own.
#pragma once

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>

#include <unistd.h>

namespace orlavec::test {

// Runs a tool to its end; true when it exited with 0. Its output is kept in `output`.
inline bool RunTool(const QString& program, const QStringList& args,
                    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                    QString* output = nullptr) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    const bool ok =
        p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output != nullptr) {
        *output = QString::fromUtf8(p.readAllStandardOutput());
    }
    return ok;
}

// The description the server gives a source, as pactl shows it; "" when there is none.
inline QString
SourceDescription(const QString& name,
                  const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QString text;
    if (!RunTool("pactl", {"list", "sources"}, env, &text)) {
        return {};
    }
    bool inSource = false;
    for (const QString& raw : text.split('\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith("Name: ")) {
            inSource = line.mid(6) == name;
        } else if (inSource && line.startsWith("Description: ")) {
            return line.mid(13);
        }
    }
    return {};
}

// Which server the fixture's script runs: "pulse" or "pipewire".
inline std::string ServerKind() {
    return ORLAVEC_SERVER_KIND;
}

class TPrivateServer {
public:
    TPrivateServer()
        : FDir("/tmp/orlavec-" + ServerKind() + "-" + std::to_string(getpid()) + "-" +
               std::to_string(++Count)) {}
    ~TPrivateServer() { Script("stop"); }
    TPrivateServer(const TPrivateServer&) = delete;
    TPrivateServer& operator=(const TPrivateServer&) = delete;

    // start, stop, kill (as a crash would), stall (no sound flows, nothing closes), flow.
    bool Script(const char* command) const {
        const bool ok = RunTool(ORLAVEC_SERVER_SCRIPT, {command, QString::fromStdString(FDir)});
        if (ok && std::string(command) == "start") {
            QFile file(QString::fromStdString(FDir + "/server"));
            if (file.open(QIODevice::ReadOnly)) {
                FServer = QString::fromUtf8(file.readAll()).trimmed().toStdString();
            }
        }
        return ok;
    }
    // The PULSE_SERVER value of the running server.
    const std::string& Server() const { return FServer; }
    bool Pactl(const QStringList& args, QString* output = nullptr) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", QString::fromStdString(FServer));
        return RunTool("pactl", args, env, output);
    }
    // The sources that recording streams are connected to now, by name.
    QStringList RecordedSources() const {
        QString sources;
        QString outputs;
        if (!Pactl({"list", "short", "sources"}, &sources) ||
            !Pactl({"list", "short", "source-outputs"}, &outputs)) {
            return {};
        }
        QStringList names;
        for (const QString& output : outputs.split('\n', Qt::SkipEmptyParts)) {
            const QString source = output.section('\t', 1, 1);
            for (const QString& line : sources.split('\n', Qt::SkipEmptyParts)) {
                if (line.section('\t', 0, 0) == source) {
                    names << line.section('\t', 1, 1);
                }
            }
        }
        return names;
    }

private:
    static inline int Count = 0;
    std::string FDir;
    mutable std::string FServer;
};

} // namespace orlavec::test
