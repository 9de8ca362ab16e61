// The entry points of the modules that the executable loads for the modes that need them.
#pragma once

#include "app/CommandLine.h"
#include "core/SignalDetector.h"

#include <string>

// The modes that need a sound device or the window system live in modules of their own,
// loaded only when one of them runs: a replay, the help and the version start without Qt and
// the sound and window libraries, and the headless monitor without the window system's.
namespace orlavec {

using TRunModeFunction = int (*)(int argc, char** argv, const TCommandLine& options,
                                 const char* executablePath);

} // namespace orlavec

extern "C" {
// In orlavec-window.so: the window.
__attribute__((visibility("default"))) int OrlavecRunWindow(int argc, char** argv,
                                                            const orlavec::TCommandLine& options,
                                                            const char* executablePath);
// In orlavec-capture.so: --headless and --list-devices.
__attribute__((visibility("default"))) int OrlavecRunCapture(int argc, char** argv,
                                                             const orlavec::TCommandLine& options,
                                                             const char* executablePath);
// In orlavec-launch.so: a fired event's program, for --replay --launch, with the recording
// as ORLAVEC_DEVICE.
__attribute__((visibility("default"))) void
OrlavecLaunchEvent(const orlavec::TLaunchRequest& request, const std::string& device,
                   orlavec::TLaunchOutcome& outcome);
}
