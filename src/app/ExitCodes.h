// The program's exit codes, for the modes without a window and for a window that cannot start.
#pragma once

namespace orlavec {

// A service manager restarts the monitor after kExitFailure and gives up after kExitUsage
// (the systemd unit says so), so the split matters.
constexpr int kExitSuccess = 0;
// The input was lost, capture could not start, output could not be written, a module is
// missing.
constexpr int kExitFailure = 1;
// Bad arguments or settings, an unknown device, an unreadable recording: trying again
// cannot help.
constexpr int kExitUsage = 2;

} // namespace orlavec
