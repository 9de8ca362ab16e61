// The executable: the command line, and the modes that need neither Qt nor a sound device
// (the replay, the help, the version); the others are loaded from their modules.
#include "app/CommandLine.h"
#include "app/ExitCodes.h"
#include "app/ModeModules.h"
#include "app/Replay.h"
#include "audio/convert/RecordingReader.h"
#include "platform/ProgramVersion.h"
#include "platform/StandardStreams.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace orlavec;

namespace {

int Fail(const std::string& text, int code) {
    PrintError(text);
    return code;
}

// The program's own full path, as the settings and the start-up entry name it.
std::string ExecutablePath() {
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::canonical("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

// An entry point of a module: beside the executable (the build tree), or where the install
// puts it relative to the executable. The module stays loaded until the process ends.
void* ModuleEntry(const std::string& module, const char* entry, std::string& error) {
    const std::string exe = ExecutablePath();
    const std::filesystem::path dir = std::filesystem::path(exe).parent_path();
    error.clear();
    for (const std::filesystem::path& path :
         {dir / module, dir / ORLAVEC_MODULE_RELATIVE_DIR / module}) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            continue;
        }
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        void* address = handle != nullptr ? ::dlsym(handle, entry) : nullptr;
        if (address != nullptr) {
            return address;
        }
        const char* why = ::dlerror();
        error = why != nullptr ? why : "";
    }
    error = "Cannot load " + module + " beside " + exe + (error.empty() ? "" : ": " + error);
    return nullptr;
}

// A mode that lives in a module.
int RunModuleMode(int argc, char** argv, const TCommandLine& options, const std::string& module,
                  const char* entry) {
    std::string error;
    const auto run = reinterpret_cast<TRunModeFunction>(ModuleEntry(module, entry, error));
    if (run == nullptr) {
        return Fail(error, kExitFailure);
    }
    // Qt's objects live in the module.
    return run(argc, argv, options, ExecutablePath().c_str());
}

// The converter of recordings that are not in the capture format, from its module.
std::unique_ptr<TConverter> LoadConverter(std::string& error) {
    using TNewConverter = TConverter* (*)();
    const auto make = reinterpret_cast<TNewConverter>(
        ModuleEntry("orlavec-convert.so", "OrlavecNewConverter", error));
    if (make == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<TConverter>(make());
}

// "1.0 (build 1.0.0.1)", from the values the about box shows.
std::string ProgramVersionText() {
    std::string product;
    std::string file;
    const TVersionInfo info = ProgramVersionInfo();
    if (!info.Translations.empty()) {
        for (const auto& [key, value] : info.Translations.front().Strings) {
            if (key == "ProductVersion") {
                product = value;
            } else if (key == "FileVersion") {
                file = value;
            }
        }
    }
    return product + " (build " + file + ")";
}

// What a command printed must all arrive: a full disk or a closed pipe is a failure.
int FinishOutput(int code) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return Fail(std::string("Cannot write the output: ") + std::strerror(errno), kExitFailure);
    }
    return code;
}

int RunReplayMode(const TCommandLine& options) {
    TReplaySettings settings;
    std::string error;
    if (!LoadRunSettings(options, ExecutablePath(), settings, error)) {
        return Fail(error, kExitUsage);
    }

    // A converter that cannot be loaded is the installation's fault, not the recording's.
    bool noConverter = false;
    TRecordingReader reader([&noConverter](std::string& error) {
        std::unique_ptr<TConverter> converter = LoadConverter(error);
        noConverter = !converter;
        return converter;
    });
    if (!reader.Open(options.ReplayFile)) {
        return Fail(reader.ErrorText(), noConverter ? kExitFailure : kExitUsage);
    }
    for (const std::string& warning : settings.Warnings) {
        PrintError(warning);
    }
    // Launching needs Qt's process handling, from its module, and only with --launch.
    TReplayHost::TLauncher launcher;
    if (options.Launch) {
        using TLaunchEvent = void (*)(const TLaunchRequest&, const std::string&, TLaunchOutcome&);
        const auto launch = reinterpret_cast<TLaunchEvent>(
            ModuleEntry("orlavec-launch.so", "OrlavecLaunchEvent", error));
        if (launch == nullptr) {
            return Fail(error, kExitFailure);
        }
        launcher = [launch, device = options.ReplayFile](const TLaunchRequest& r) {
            TLaunchOutcome outcome;
            launch(r, device, outcome);
            return outcome;
        };
    }
    std::string replayError;
    const bool ok = RunReplay(reader, settings, stdout, launcher, replayError,
                              {options.Json, options.ReplayFile});
    if (!ok && std::ferror(stdout) != 0) {
        return Fail(replayError, kExitFailure);
    }
    const int code = FinishOutput(kExitSuccess);
    return ok ? code : Fail(replayError, kExitUsage);
}

} // namespace

int main(int argc, char* argv[]) {
    OpenMissingStandardStreams();
    SurviveClosedPipes();
    const TCommandLineResult parsed =
        ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.Error.empty()) {
        return Fail(parsed.Error, kExitUsage);
    }
    const TCommandLine& options = parsed.Options;
    switch (options.Mode) {
    case TRunMode::Help:
        std::fputs(CommandLineHelp("orlavec").c_str(), stdout);
        return FinishOutput(kExitSuccess);
    case TRunMode::Version:
        std::printf("orlavec %s\n", ProgramVersionText().c_str());
        return FinishOutput(kExitSuccess);
    case TRunMode::ListDevices:
        return FinishOutput(
            RunModuleMode(argc, argv, options, "orlavec-capture.so", "OrlavecRunCapture"));
    case TRunMode::Replay:
        return RunReplayMode(options);
    case TRunMode::Headless:
        return RunModuleMode(argc, argv, options, "orlavec-capture.so", "OrlavecRunCapture");
    case TRunMode::Window:
        break;
    }
    return RunModuleMode(argc, argv, options, "orlavec-window.so", "OrlavecRunWindow");
}
