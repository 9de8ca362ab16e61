#pragma once

#include "CommandLine.h"

// The modes that need the window system or a sound device live in a module of their own,
// loaded only when one of them runs: a replay, the help and the version then start without
// loading the window system's libraries.
namespace orlavec {

using TRunModeFunction = int (*)(int argc, char** argv, const TCommandLine& options,
                                 const char* executablePath);

} // namespace orlavec

extern "C" {
// Runs the window, --headless or --list-devices, as `options` says; returns the exit code.
__attribute__((visibility("default"))) int OrlavecRunMode(int argc, char** argv,
                                                          const orlavec::TCommandLine& options,
                                                          const char* executablePath);
}
