/*
 * Turns the command line into one run mode and the process's exit code. Help, version and replay
 * run from this executable, while device listing, headless capture and the window are entry points
 * looked up by name in shared modules, so that code is loaded only when a mode asks for it. Fail
 * prints an error and hands back the code its caller must return. Modes whose printed output is
 * the result also have stdout checked at the end, so a lost write changes the exit code.
 */
#include "app/CommandLine.h"
#include "app/ExitCodes.h"
#include "app/ModeModules.h"
#include "app/Replay.h"
#include "audio/convert/RecordingReader.h"
#include "platform/Launcher.h"
#include "platform/StandardStreams.h"
#include "platform/VersionInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace orlavec;

namespace {

int Fail(const QString& text, int code) {
    PrintError(text);
    return code;
}

// The program's own full path, as the settings and the start-up entry name it.
QString ExecutablePath() {
    // The kernel keeps this link pointing at the running binary, so the result does not depend on
    // argv[0], the working directory or a symbolic link used to start the program.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// An entry point of a module: beside the executable (the build tree), or where the install
// puts it relative to the executable. The module stays loaded until the process ends.
void* ModuleEntry(const QString& module, const char* entry, QString& error) {
    const QString exe = ExecutablePath();
    const QDir dir = QFileInfo(exe).dir();
    error.clear();
    for (const QString& path :
         {dir.filePath(module),
          dir.filePath(QStringLiteral(ORLAVEC_MODULE_RELATIVE_DIR "/") + module)}) {
        // An absent candidate leaves `error` alone, so a loader message from the first path
        // survives when the second does not exist. If both files exist and fail, the second
        // message wins.
        if (!QFileInfo::exists(path)) {
            continue;
        }
        // RTLD_NOW resolves the module's functions here, so a missing library is reported as a
        // load error instead of stopping the program later, in the middle of a run.
        void* handle = ::dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        void* address = handle != nullptr ? ::dlsym(handle, entry) : nullptr;
        if (address != nullptr) {
            return address;
        }
        error = QString::fromLocal8Bit(::dlerror());
    }
    error = QStringLiteral("Cannot load %1 beside %2%3")
                .arg(module, exe, error.isEmpty() ? QString() : QStringLiteral(": ") + error);
    return nullptr;
}

// A mode that lives in a module.
int RunModuleMode(int argc, char** argv, const TCommandLine& options, const QString& module,
                  const char* entry) {
    QString error;
    // Nothing checks this cast: the module's function must have exactly the signature of
    // TRunModeFunction, so the two have to change together.
    const auto run = reinterpret_cast<TRunModeFunction>(ModuleEntry(module, entry, error));
    if (run == nullptr) {
        return Fail(error, kExitFailure);
    }
    // Qt's objects live in the module.
    return run(argc, argv, options, ExecutablePath().toLocal8Bit().constData());
}

// The converter of recordings that are not in the capture format, from its module.
std::unique_ptr<TConverter> LoadConverter(std::string& error) {
    using TNewConverter = TConverter* (*)();
    QString why;
    const auto make = reinterpret_cast<TNewConverter>(
        ModuleEntry(QStringLiteral("orlavec-convert.so"), "OrlavecNewConverter", why));
    if (make == nullptr) {
        error = why.toStdString();
        return nullptr;
    }
    // The module's function hands over ownership of the object. Deleting it later runs code in the
    // module, which works because ModuleEntry never unloads it.
    return std::unique_ptr<TConverter>(make());
}

// "1.0 (build 1.0.0.1)", from the values the about box shows.
QString ProgramVersionText() {
    std::string product;
    std::string file;
    const TVersionInfo info = ProgramVersionInfo();
    if (!info.Translations.empty()) {
        // Only the first translation is read. A key it lacks leaves its part empty, so with no
        // translations at all the text is " (build )".
        for (const auto& [key, value] : info.Translations.front().Strings) {
            if (key == "ProductVersion") {
                product = value;
            } else if (key == "FileVersion") {
                file = value;
            }
        }
    }
    return QStringLiteral("%1 (build %2)")
        .arg(QString::fromStdString(product), QString::fromStdString(file));
}

// What a command printed must all arrive: a full disk or a closed pipe is a failure.
int FinishOutput(int code) {
    // The flush brings out a failure of text still in the buffer, and ferror one from an earlier
    // write. When both are clear, the caller's code passes through unchanged.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return Fail(QStringLiteral("Cannot write the output: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))),
                    kExitFailure);
    }
    return code;
}

int RunReplayMode(const TCommandLine& options) {
    TReplaySettings settings;
    QString error;
    if (!LoadRunSettings(options, ExecutablePath().toStdString(), settings, error)) {
        return Fail(error, kExitUsage);
    }

    // A converter that cannot be loaded is the installation's fault, not the recording's.
    bool noConverter = false;
    // The flag stays false when the reader never asks for a converter, so a recording that fails
    // to open for another reason exits with kExitUsage.
    TRecordingReader reader([&noConverter](std::string& error) {
        std::unique_ptr<TConverter> converter = LoadConverter(error);
        noConverter = !converter;
        return converter;
    });
    if (!reader.Open(ArgumentBytes(options.ReplayFile))) {
        return Fail(QString::fromStdString(reader.ErrorText()),
                    noConverter ? kExitFailure : kExitUsage);
    }
    for (const std::string& warning : settings.Warnings) {
        std::fprintf(stderr, "orlavec: %s\n", warning.c_str());
    }
    TReplayHost::TLauncher launcher;
    if (options.Launch) {
        launcher = [device = options.ReplayFile](const TLaunchRequest& r) {
            return LaunchEvent(r, device);
        };
    }
    std::string replayError;
    const bool ok = RunReplay(reader, settings, stdout, launcher, replayError,
                              {options.Json, options.ReplayFile.toStdString()});
    if (!ok && std::ferror(stdout) != 0) {
        return Fail(QString::fromStdString(replayError), kExitFailure);
    }
    // A replay that failed for a reason other than stdout still has its partial output flushed
    // before its own error is printed.
    const int code = FinishOutput(kExitSuccess);
    return ok ? code : Fail(QString::fromStdString(replayError), kExitUsage);
}

} // namespace

int main(int argc, char* argv[]) {
    OpenMissingStandardStreams();
    SurviveClosedPipes();
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << ArgumentText(argv[i]);
    }
    const TCommandLineResult parsed = ParseCommandLine(arguments);
    if (!parsed.Error.isEmpty()) {
        return Fail(parsed.Error, kExitUsage);
    }
    const TCommandLine& options = parsed.Options;
    switch (options.Mode) {
    case TRunMode::Help:
        std::fputs(CommandLineHelp(QStringLiteral("orlavec")).toLocal8Bit().constData(), stdout);
        return FinishOutput(kExitSuccess);
    case TRunMode::Version:
        std::printf("orlavec %s\n", ProgramVersionText().toLocal8Bit().constData());
        return FinishOutput(kExitSuccess);
    // Listing and headless capture share one entry point, which receives the parsed options with
    // the mode in them.
    case TRunMode::ListDevices:
        return FinishOutput(RunModuleMode(argc, argv, options, QStringLiteral("orlavec-capture.so"),
                                          "OrlavecRunCapture"));
    case TRunMode::Replay:
        return RunReplayMode(options);
    case TRunMode::Headless:
        return RunModuleMode(argc, argv, options, QStringLiteral("orlavec-capture.so"),
                             "OrlavecRunCapture");
    case TRunMode::Window:
        break;
    }
    return RunModuleMode(argc, argv, options, QStringLiteral("orlavec-window.so"),
                         "OrlavecRunWindow");
}
